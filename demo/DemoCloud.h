#pragma once

class FakeCloud;
class FakeCloudBrowser;

// The sample account's cloud as the cloud browser shows it: photos with thumbnails made at start, albums,
// folders of files, share links, the trash and storage plans. Among the files an image, a PDF, a text and a
// short sound, each real enough to open in the preview.
namespace DemoCloud {

void serve(FakeCloud& cloud, FakeCloudBrowser& browser);

} // namespace DemoCloud
