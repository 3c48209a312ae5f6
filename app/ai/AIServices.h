#pragma once

class FileChooser;
class UrlOpener;

// The desktop seams of the AI stores: payment pages, and the file panels.
struct AIServices {
    UrlOpener& urls;
    FileChooser& files;
};
