#pragma once

class Dialogs;
class FileChooser;
class UrlOpener;

// The desktop seams of the AI stores: payment pages, the file panels and the memory editor's dialog.
struct AIServices {
    UrlOpener& urls;
    FileChooser& files;
    Dialogs& dialogs;
};
