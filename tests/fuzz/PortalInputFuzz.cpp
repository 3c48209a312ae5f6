// What the portal sends and what callers pass as paths: the record decoders, the remote settings parser
// the path allow-list and the cloud listing rows must take anything without crashing.
#include "CloudRows.h"
#include "DesktopSettings.h"
#include "NativeAPIPaths.h"
#include "ProposedSaveName.h"
#include "VPNDeviceInventory.h"
#include "VPNOverview.h"

#include <QJsonDocument>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (const auto overview = VPNOverview::fromJson(object))
        for (const VPNSubscription& s : overview->subscriptions.value_or(QList<VPNSubscription>{}))
            (void)s.displayName();
    if (const auto inventory = VPNDeviceInventory::fromJson(object))
        for (const VPNDevice& d : inventory->devices)
            (void)d.detail();
    try {
        (void)DesktopSettings::parse(bytes);
    } catch (const DesktopSettings::ParseError&) {
    }

    const QString path = QString::fromUtf8(bytes);
    for (const char* method : {"GET", "POST", "PATCH", "DELETE"}) {
        // Nothing that leaves the portal's API or climbs out of a path may pass.
        if (NativeAPIPaths::allowed(path, QString::fromLatin1(method)) &&
            (!path.startsWith(u"/api/") || path.contains(u"..") || path.contains(u'#') ||
             path.contains(u'\\')))
            __builtin_trap();
    }
    (void)NativeAPIPaths::media(path);

    // A cloud listing's rows and the local names of their paths: a local name must stay one name that a
    // file system takes.
    const auto checkLocalName = [](const QString& cloudPath) {
        const QString name = proposedSaveName(cloudPath);
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
            name.contains(QChar(0)) || name.toUtf8().size() > 255)
            __builtin_trap();
    };
    checkLocalName(path);
    for (const char* section : {"files", "albums", "photos"})
        for (const CloudItem& item : CloudRows::items(object, QString::fromLatin1(section), path))
            checkLocalName(item.path);
    return 0;
}
