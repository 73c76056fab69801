#pragma once

// How a download ended, as the worker reports it in WM_PROGRESS_DONE.
enum DownloadResult {
    DOWNLOAD_SUCCESS = 0,
    DOWNLOAD_DSP_FAILURE = 1,     // the DSP image failed; the headset is still connected
    DOWNLOAD_MCU_FAILURE = 2,     // the MCU image failed; the headset is still connected
    DOWNLOAD_DISCONNECTED = 3,    // a step failed and the headset is gone
};

// Private messages the worker posts to the progress window, as offsets from
// PrivateMessage::kBase (WM_USER).
enum ProgressMessage {
    WM_PROGRESS_STEP = 100,   // wParam: the units of work done since the last one
    WM_PROGRESS_DONE = 101,   // wParam: the DownloadResult
    WM_PROGRESS_RANGE = 102,  // wParam: the total number of units
};
