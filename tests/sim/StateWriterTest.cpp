/*
 * Builds a HeadsetModel and a Bus with known values, has StateWriter::ToJson turn them into JSON,
 * and reads that back with Qt's own parser. The first test compares the fields one by one with
 * what was set up; the second feeds texts that need escaping or are not UTF-8. Both go through
 * Parse, so malformed JSON shows up as a failure of its own, with the text printed.
 */
#include "sim/HeadsetModel.h"
#include "sim/StateWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Uses EXPECT because GoogleTest's ASSERT macros cannot stand in a function that returns a value.
// After a parse error the caller goes on with an empty object.
QJsonObject Parse(const std::string &json)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << json;
    return doc.object();
}

TEST(StateWriter, DescribesTheHeadset)
{
    HeadsetSettings settings;
    // Index 1 is the second slot: the JSON counts slots from 1, so dsp[0] below is slot 1.
    settings.dsp[1] = {false, {}};
    settings.mcu = {1, 2, 3};
    HeadsetModel model(settings);
    std::string error;
    model.Faults().Add(*FaultTable::Parse("nak@dsp:data#5", &error));

    StateWriter::Bus bus;
    bus.headsetNode = "/dev/hidraw1";
    const std::string json = StateWriter::ToJson(model, bus);
    EXPECT_EQ(json.find('\n'), std::string::npos) << "one line";
    const QJsonObject state = Parse(json);

    EXPECT_TRUE(state["plugged"].toBool());
    EXPECT_EQ(state["node"].toString(), "/dev/hidraw1");
    EXPECT_EQ(state["model"].toString(), "QZ7");
    // Each part is padded to two digits: {1, 2, 3} reads 01.02.03.
    EXPECT_EQ(state["mcu"].toString(), "01.02.03");
    const QJsonArray dsp = state["dsp"].toArray();
    ASSERT_EQ(dsp.size(), 2);
    EXPECT_EQ(dsp[0].toObject()["slot"].toInt(), 1);
    EXPECT_TRUE(dsp[0].toObject()["valid"].toBool());
    EXPECT_EQ(dsp[0].toObject()["version"].toString(), "01.01.00.05");
    EXPECT_EQ(dsp[0].toObject()["size"].toInt(), 4096);
    const auto seed = HeadsetModel::SeedContent(1);
    EXPECT_EQ(dsp[0].toObject()["sha256"].toString().toStdString(), StateWriter::Sha256(seed.data(), seed.size()));
    EXPECT_FALSE(dsp[1].toObject()["valid"].toBool());
    EXPECT_TRUE(dsp[1].toObject()["version"].isNull());
    EXPECT_NE(dsp[0].toObject()["sha256"], dsp[1].toObject()["sha256"]);

    // SHA-256 of nothing: no MCU line received yet.
    EXPECT_EQ(state["mcu_image"].toObject()["sha256"].toString(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(state["mcu_image"].toObject()["lines"].toInt(), 0);
    const QJsonObject commands = state["commands"].toObject();
    // The default of -1 makes a missing or non-numeric counter fail here; with toInt's usual
    // default it would pass as 0.
    for (const char *key : {"dsp.version", "dsp.start", "dsp.data", "dsp.end", "mcu.version", "mcu.serial",
                            "mcu.model", "mcu.start", "mcu.data", "mcu.end", "mcu.finish"})
        EXPECT_EQ(commands[key].toInt(-1), 0) << key;
    EXPECT_EQ(state["reboots"].toInt(-1), 0);
    EXPECT_EQ(state["faults"].toArray()[0].toObject()["fault"].toString(), "nak@dsp:data#5");
    EXPECT_FALSE(state["other"].toObject()["plugged"].toBool());
}

TEST(StateWriter, KeepsOddTextsValid)
{
    HeadsetModel model;
    // The length is given because the text ends in control characters: Q, quote, Z, backslash, 7,
    // line feed and 0x01 make 7.
    model.SetModel(std::string("Q\"Z\\7\n\x01", 7));
    // Neither byte can occur in UTF-8. Each must still come out as one character, hence the size
    // of 2 below.
    model.SetSerial(std::string("\xFF\xFE", 2));
    const QJsonObject state = Parse(StateWriter::ToJson(model, {}));
    EXPECT_EQ(state["model"].toString(), QString::fromLatin1("Q\"Z\\7\n\x01"));
    EXPECT_EQ(state["serial"].toString().size(), 2);
    EXPECT_FALSE(state["plugged"].toBool());
    EXPECT_TRUE(state["node"].isNull());
}

} // namespace
