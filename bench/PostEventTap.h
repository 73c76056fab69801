#pragma once

#include <QtGlobal>

// Notes when the download worker posts its last message, WM_PROGRESS_DONE,
// to a progress dialog: the moment from which the dialog's closing is
// timed. The program has no such hook; PostEventTap.cpp stands in front of
// QCoreApplication::postEvent for the code linked into a benchmark binary
// and passes every call on unchanged.
class PostEventTap
{
public:
    // EventLoopProbe::NowNs() of the last WM_PROGRESS_DONE posted to a
    // CProgressDlg; 0 when none since Reset().
    static qint64 LastProgressDoneNs();
    static void Reset();
};
