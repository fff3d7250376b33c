/*
 * Tests the pathtext helpers that split a path string into folder, file name, extension, stem and
 * a type text.
 */
#include "core/path_text.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char* path;
    const char* folder;
    const char* fileName;
    const char* extension;
    const char* stem;
    const char* typeText;
};

TEST(PathTextTest, OnlyTheLastSeparatorAndTheNamesDotCount) {
    // Dots in folders are ignored; a name starting with a dot is all extension with an empty stem;
    // the type text is the extension lowercased without its dot, cut to five characters ("toolo",
    // "hidde").
    const PathCase cases[] = {
        {"/music/a.wav", "/music/", "a.wav", ".wav", "a", "wav"},
        {"/music/Song.FLAC", "/music/", "Song.FLAC", ".FLAC", "Song", "flac"},
        {"a.b.mp3", "", "a.b.mp3", ".mp3", "a.b", "mp3"},
        {"/my.folder/track", "/my.folder/", "track", "", "track", ""},
        {"/x/.hidden", "/x/", ".hidden", ".hidden", "", "hidde"},
        {"/x/name.", "/x/", "name.", ".", "name", ""},
        {"/x/a.toolongext", "/x/", "a.toolongext", ".toolongext", "a", "toolo"},
        {"/x/", "/x/", "", "", "", ""},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pathtext::folder(c.path), c.folder);
        EXPECT_EQ(pathtext::fileName(c.path), c.fileName);
        EXPECT_EQ(pathtext::extension(c.path), c.extension);
        EXPECT_EQ(pathtext::stem(c.path), c.stem);
        EXPECT_EQ(pathtext::typeText(c.path), c.typeText);
    }
}

}  // namespace
