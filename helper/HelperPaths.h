#pragma once

#include <QString>

// Every path the helper touches. The installed daemon uses fixed system paths; a test build points the
// same server at a temporary root.
struct HelperPaths {
    QString folder;          // the helper's folder: engine, rule sets, configuration, logs
    QString socket;          // the Unix socket of the wire protocol
    QString resolvedRuntime; // systemd-resolved's runtime folder; its varlink socket means resolved runs
    QString resolvectl;      // the program that sets per-link DNS

    QString engine() const { return folder + QStringLiteral("/sing-box"); }
    QString routing() const { return folder + QStringLiteral("/routing"); }
    QString candidateConfig() const { return folder + QStringLiteral("/next-configuration.json"); }
    QString config() const { return folder + QStringLiteral("/config.json"); }
    QString tunnelLog() const { return folder + QStringLiteral("/tunnel.log"); }
    // The running engine's process id, so that a helper started after a killed one finds its engine.
    QString enginePidFile() const { return folder + QStringLiteral("/engine.pid"); }
    QString serviceLog() const { return folder + QStringLiteral("/service.log"); }
    QString serviceLogPrevious() const { return folder + QStringLiteral("/service.log.1"); }

    static HelperPaths installed();
    // The same layout below `root`, for test builds only.
    static HelperPaths underRoot(const QString& root);
};
