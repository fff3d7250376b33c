#pragma once

// What the media probe and CUE import tests start from: an empty list, a readers set and a
// temporary folder.

#include <gtest/gtest.h>

#include "core/host.h"
#include "list/audio_list.h"
#include "readers/format_table.h"
#include "support/test_support.h"
#include "tags/ogg_vorbis.h"

class ListTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TOggVorbis ogg;
    ReaderSet readers{ogg};
    AudioList list;
    RecordingHost host;
};
