#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QWidget;
struct NativeMediaAsset;

// What a preview's player controls of one media file; the application's plays it, tests use a double.
class MediaPlayback : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 milliseconds) = 0;

    virtual bool playing() const = 0;
    virtual qint64 position() const = 0; // milliseconds
    virtual qint64 duration() const = 0; // milliseconds; 0 while unknown
    // Why the file does not play, for the user; empty while it does.
    virtual QString error() const = 0;

    // Where the picture is drawn, made once and owned by whoever lays it out; null without one.
    virtual QWidget* takePicture() = 0;

signals:
    // Any of the above changed.
    void changed();
};

// Makes the playback of one asset: the application's NativePlayback::of, a double in tests.
using MakePlayback = std::function<std::unique_ptr<MediaPlayback>(const NativeMediaAsset& asset)>;
