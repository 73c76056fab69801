#pragma once

#include <optional>
#include <string>

class HeadsetModel;

// The simulator's state as one line of JSON:
// {"plugged":true,"node":"/dev/hidraw0","model":"QZ7","serial":"...","mcu":"01.01.05",
//  "dsp":[{"slot":1,"valid":true,"version":"01.01.00.05","size":4096,"sha256":"..."},{"slot":2,...}],
//  "mcu_image":{"lines":0,"sha256":"..."},"commands":{"dsp.version":0,...},"reboots":0,
//  "faults":[{"fault":"nak@dsp:data#5","fired":false}],"other":{"plugged":false,"node":null}}
// An invalid slot has "version":null; an absent device has "node":null.
class StateWriter
{
public:
    struct Bus {
        std::optional<std::string> headsetNode; // set while plugged
        std::optional<std::string> otherNode;
    };

    static std::string ToJson(const HeadsetModel &model, const Bus &bus);
    // Writes JSON and a line end to PATH; false on any write error.
    static bool WriteFile(const std::string &path, const std::string &json);

    static std::string Sha256(const void *data, std::size_t size);
    // SHA-256 of every line followed by CR LF: the HEX text as it was sent.
    static std::string McuImageSha256(const HeadsetModel &model);
    static std::string Quote(const std::string &text);
};
