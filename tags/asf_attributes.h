#pragma once

// The file-level attributes of an ASF (WMA) header as one flat list, the way the Windows
// metadata editor presents them: Title, Author, Copyright, Description and Rating of the
// content description object, the attributes of the extended content description and of the
// metadata objects in header order, and FileSize, Bitrate, Duration and IsVBR taken from the
// file properties object (read only). Changes are kept in memory until flush(), which rewrites
// only the records that changed: every other record keeps its bytes (type, language, stream,
// repeated values and their order) and every other object stays as it was.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class AsfAttributeEditor {
public:
    // The attribute types, numbered as the Windows Media format numbers them.
    enum class Type { DWord = 0, String = 1, Binary = 2, Bool = 3, QWord = 4, Word = 5, Guid = 6 };

    struct Attribute {
        std::string name;
        Type type = Type::String;
        std::string text;            // String: UTF-8
        std::uint64_t number = 0;    // DWord, QWord, Word, Bool
        std::string bytes;           // Binary, Guid
        std::uint16_t language = 0;  // index into the header's language list
        bool readOnly = false;       // taken from the file properties object
    };

    AsfAttributeEditor();
    ~AsfAttributeEditor();
    AsfAttributeEditor(const AsfAttributeEditor&) = delete;
    AsfAttributeEditor& operator=(const AsfAttributeEditor&) = delete;

    // False when the file is not an ASF file that can be read.
    bool open(const std::filesystem::path& path);
    bool isOpen() const;
    void close();

    std::size_t count() const { return attributes_.size(); }
    const Attribute& attribute(std::size_t index) const { return attributes_[index]; }
    // Index of the first attribute of that name (letter case ignored) at or after `from`, -1
    // when there is none.
    int findIndex(const std::string& name, int from = 0) const;

    // String values; false for a bad index, a read-only attribute or a closed editor. A changed
    // value stays in its record's object, language and stream.
    bool modify(int index, const std::string& text);
    bool add(const std::string& name, const std::string& text);
    // A byte array value (a WM/Picture record), in the extended description or, beyond its
    // 64 KiB, in the metadata library.
    bool addBytes(const std::string& name, const std::string& bytes);
    bool remove(int index);

    // Writes the changes into the file through a checked copy; false (the file as it was) when
    // it cannot be written.
    bool flush();

private:
    // A new record of the file's type number `type` (0 text, 1 bytes) holding `value`.
    bool addRecord(const std::string& name, std::uint16_t type, const std::string& value);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<Attribute> attributes_;
};
