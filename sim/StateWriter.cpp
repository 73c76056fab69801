/*
 * Renders a headset model and its bus state as one line of JSON and writes such a line to a file.
 * ToJson appends the fields in a fixed order, passing free text through Quote and taking digests
 * from the two checksum helpers. Nothing here keeps state or takes a lock, yet ToJson reads the
 * model many times, so a caller whose model is also used by another thread must hold that model's
 * lock for the whole call.
 */
#include "sim/StateWriter.h"

#include "sim/HeadsetModel.h"
#include "sim/SimConfig.h"

#include <cstdio>
#include <glib.h>

std::string StateWriter::Sha256(const void *data, std::size_t size)
{
    GChecksum *sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, static_cast<const guchar *>(data), static_cast<gssize>(size));
    // The checksum owns the string it returns, so it is copied before the free.
    std::string hex = g_checksum_get_string(sum);
    g_checksum_free(sum);
    return hex;
}

std::string StateWriter::McuImageSha256(const HeadsetModel &model)
{
    GChecksum *sum = g_checksum_new(G_CHECKSUM_SHA256);
    // Feeding the pieces in turn gives the digest of the joined text: lines "AB" and "C" hash as
    // AB CR LF C CR LF.
    for (const std::string &line : model.McuLines()) {
        g_checksum_update(sum, reinterpret_cast<const guchar *>(line.data()), static_cast<gssize>(line.size()));
        g_checksum_update(sum, reinterpret_cast<const guchar *>("\r\n"), 2);
    }
    std::string hex = g_checksum_get_string(sum);
    g_checksum_free(sum);
    return hex;
}

std::string StateWriter::Quote(const std::string &text)
{
    // Valid UTF-8 passes through; stray bytes of other texts become \u00XX
    // so that the JSON stays valid whatever the texts hold.
    const bool utf8 = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up don't compare as negative and land below 0x20.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else
                out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string StateWriter::ToJson(const HeadsetModel &model, const Bus &bus)
{
    auto node = [](const std::optional<std::string> &n) { return n ? Quote(*n) : std::string("null"); };

    std::string j = "{";
    j += "\"plugged\":" + std::string(bus.headsetNode ? "true" : "false");
    j += ",\"node\":" + node(bus.headsetNode);
    j += ",\"model\":" + Quote(model.Model());
    j += ",\"serial\":" + Quote(model.Serial());
    j += ",\"mcu\":" + Quote(SimConfig::FormatVersion(model.McuVersion().data(), 3));
    j += ",\"dsp\":[";
    for (int slot = 1; slot <= 2; ++slot) {
        const auto &s = model.Slot(slot);
        if (slot == 2)
            j += ",";
        j += "{\"slot\":" + std::to_string(slot);
        j += ",\"valid\":" + std::string(s.valid ? "true" : "false");
        j += ",\"version\":" + (s.valid ? Quote(SimConfig::FormatVersion(s.version.data(), 4)) : std::string("null"));
        // Size and digest describe the stored content even when the slot is invalid; only the
        // version becomes null.
        j += ",\"size\":" + std::to_string(s.content.size());
        j += ",\"sha256\":" + Quote(Sha256(s.content.data(), s.content.size()));
        j += "}";
    }
    j += "]";
    j += ",\"mcu_image\":{\"lines\":" + std::to_string(model.McuLines().size());
    j += ",\"sha256\":" + Quote(McuImageSha256(model)) + "}";
    j += ",\"commands\":{";
    bool first = true;
    for (const auto &[name, count] : model.Counters()) {
        if (!first)
            j += ",";
        first = false;
        j += Quote(name) + ":" + std::to_string(count);
    }
    j += "}";
    j += ",\"reboots\":" + std::to_string(model.Reboots());
    j += ",\"faults\":[";
    first = true;
    for (const auto &entry : model.Faults().Entries()) {
        if (!first)
            j += ",";
        first = false;
        j += "{\"fault\":" + Quote(entry.fault.text) + ",\"fired\":" + (entry.fired ? "true" : "false") + "}";
    }
    j += "]";
    j += ",\"other\":{\"plugged\":" + std::string(bus.otherNode ? "true" : "false");
    j += ",\"node\":" + node(bus.otherNode) + "}";
    j += "}";
    return j;
}

bool StateWriter::WriteFile(const std::string &path, const std::string &json)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const bool ok = std::fputs(json.c_str(), f) >= 0 && std::fputc('\n', f) != EOF;
    // Buffered data may reach the disk only at the close, so its result counts too; closing comes
    // first so that a failed write still releases the file.
    return std::fclose(f) == 0 && ok;
}
