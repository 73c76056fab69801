#pragma once

#include <QCoreApplication>
#include <QString>
#include <array>
#include <cstdint>

// Versions as the headset reports them, and their packed forms, which are
// compared as unsigned 32-bit numbers (slot 1 weighs most).
struct McuVersion
{
    std::array<std::uint8_t, 3> slot{};

    std::uint32_t Packed() const { return slot[0] * 65536u + slot[1] * 256u + slot[2]; }
    // "nn.nn.nn"
    QString Text() const { return QString::asprintf("%.2d.%.2d.%.2d", slot[0], slot[1], slot[2]); }
};

struct DspVersion
{
    std::array<std::uint8_t, 4> slot{};

    std::uint32_t Packed() const
    {
        return (std::uint32_t(slot[0]) << 24) | (std::uint32_t(slot[1]) << 16) | (std::uint32_t(slot[2]) << 8) |
               std::uint32_t(slot[3]);
    }
};

// The 13-byte image header the DSP returns for one of its two image slots.
struct DspImageInfo
{
    static constexpr std::size_t kSize = 13;
    static constexpr std::uint8_t kValidMark = 0x56; // 'V'

    std::array<std::uint8_t, kSize> bytes{};

    bool IsValid() const { return bytes[0] == kValidMark; }
    DspVersion Version() const { return DspVersion{{bytes[9], bytes[10], bytes[11], bytes[12]}}; }
    // The packed version compared with the release's; 0 for an invalid image.
    std::uint32_t Compared() const { return IsValid() ? Version().Packed() : 0; }
    // All four slots ("nn.nn.nn.nn"), or empty for an invalid image.
    QString FullText() const
    {
        const DspVersion v = Version();
        return IsValid() ? QString::asprintf("%.2d.%.2d.%.2d.%.2d", v.slot[0], v.slot[1], v.slot[2], v.slot[3])
                         : QString();
    }
    // As the update history keeps it and talvo-qz7 shows it: FullText(), or
    // "invalid" for an invalid image (which is known, unlike a slot not read).
    QString RecordedText() const { return IsValid() ? FullText() : QStringLiteral("invalid"); }
    // As shown: slots 1, 2 and 4 ("nn.nn.nn"; the third counts in the
    // comparison only), or "Invalid Image".
    QString Text() const
    {
        return IsValid() ? QString::asprintf("%.2d.%.2d.%.2d", bytes[9], bytes[10], bytes[12])
                         : QCoreApplication::translate("DspImageInfo", "Invalid Image");
    }
};

// What the queries read from the headset.
struct HeadsetInfo
{
    std::array<std::uint8_t, 16> modelNumber{};  // UTF-8, zero-padded
    std::array<std::uint8_t, 16> serialNumber{}; // UTF-8, zero-padded
    McuVersion mcuVersion;
    DspImageInfo dspImage[2];

    // The model and serial number as text: up to 16 bytes of UTF-8, ending
    // at the first zero byte or filling all 16. Text from the device: shown
    // to a person only through DeviceText.
    QString Model() const { return FixedText(modelNumber); }
    QString Serial() const { return FixedText(serialNumber); }

    // The newer of the two images, as compared.
    std::uint32_t NewestDsp() const
    {
        return dspImage[1].Compared() > dspImage[0].Compared() ? dspImage[1].Compared() : dspImage[0].Compared();
    }

private:
    static QString FixedText(const std::array<std::uint8_t, 16> &bytes)
    {
        int n = 0;
        while (n < 16 && bytes[n])
            ++n;
        return QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()), n);
    }
};
