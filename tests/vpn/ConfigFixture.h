/*
 * Gives tests a clean VPNConfig, whose settings are static and would otherwise carry over from one
 * test to the next, and short ways from a link to a node and from a node to its JSON.
 */
#pragma once

#include "VPNConfig.h"
#include "VPNParser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

// Every test starts from the settings a fresh process has and leaves them so.
class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset() {
        VPNConfig::selective.reset();
        VPNConfig::remoteRuleRoot.reset();
        VPNConfig::extraDirect.clear();
        VPNConfig::deployment = VPNDeployment();
    }

    // A link that does not parse fails the test but still yields a default node, so the caller
    // goes on without reading an empty optional.
    static VPNNode node(const QString& link) {
        const std::optional<VPNNode> parsed = VPNParser::parseLink(link);
        EXPECT_TRUE(parsed) << link.toStdString();
        return parsed.value_or(VPNNode());
    }

    static QJsonObject document(const VPNNode& node, VPNRoutingMode mode = VPNRoutingMode::full,
                                bool dnsTunnel = false) {
        return QJsonDocument::fromJson(VPNConfig::make(node, mode, dnsTunnel)).object();
    }
};
