#include "tags/collect_tags.h"

#include "core/length_text.h"
#include "core/text_codec.h"

namespace {

std::string num(long long value) {
    return std::to_string(value);
}

// rate " Hz " middle " " channels
std::string summary(long long rate, const std::string& middle, const std::string& channels) {
    return num(rate) + " Hz " + middle + " " + channels;
}

// Beyond the tables' mono and stereo, the channel count.
std::string channelName(unsigned count, const char* none, const char* mono, const char* stereo) {
    switch (count) {
        case 0:
            return none;
        case 1:
            return mono;
        case 2:
            return stereo;
        default:
            return std::to_string(count) + "CH";
    }
}

void setDetails(TagSet& t, const StreamInfoReader& reader, std::string info) {
    t.sizeText = sizeText(reader.fileSize());
    t.timeText = lengthText(reader.durationSeconds());
    t.infoText = std::move(info);
}

// The tag fields of the types whose genre is a text of its own.
void setTextTags(TagSet& t, TagKind kind, const std::string& title, const std::string& artist,
                 const std::string& album, const std::string& year, const std::string& genre,
                 const std::string& comment) {
    t.title = title;
    t.artist = artist;
    t.album = album;
    t.year = year;
    t.appendGenre(genre);
    t.comment.clear();
    t.addCommentLine(comment);
    t.tagKind = kind;
}

void collectMp3(const TagSources& s, const std::string& path) {
    TagSet& t = s.tagSet;
    TMPEGaudio& mp3 = s.readers.mp3;
    mp3.readFile(path);
    setDetails(
        t, mp3,
        summary(mp3.sampleRateHz(), num(mp3.bitRateKbps()) + " kbps", mp3.channelModeText()));
    t.tagPageShown = true;

    s.id3v1.readFromFile(path);
    if (s.id3v1.exists()) {
        t.title = s.id3v1.title();
        t.artist = s.id3v1.artist();
        t.album = s.id3v1.album();
        t.year = s.id3v1.year();
        if (s.id3v1.genreId() < TID3v1::kGenreCount) t.genreIndex = s.id3v1.genreId() + 1;
        t.addCommentLine(s.id3v1.comment());
        t.tagKind = TagKind::Id3v1;
    }
    s.id3v2.readFromFile(path);
    const TID3v2& v2 = s.id3v2;
    if (v2.exists())
        setTextTags(t, TagKind::Id3v2, v2.title(), v2.artist(), v2.album(), v2.year(), v2.genre(),
                    v2.comment());
    // Apply then creates an ID3v2 tag in an untagged file.
    if (t.tagKind == TagKind::None) t.tagKind = TagKind::Id3v2;
}

void collectApe(const TagSources& s, const std::string& path) {
    TagSet& t = s.tagSet;
    TMonkey& ape = s.readers.ape;
    ape.readFile(path);
    setDetails(t, ape,
               summary(ape.sampleRateHz(), num(ape.bitsPerSample()) + " bps",
                       channelName(ape.channelCount(), "未知", "单声", "立体声")));
    t.tagPageShown = true;
    s.apeTag.readFromFile(path);
    const TAPEtag& tag = s.apeTag;
    if (tag.exists())
        setTextTags(t, TagKind::ApeTag, tag.title(), tag.artist(), tag.album(), tag.year(),
                    tag.genre(), tag.comment());
}

void collectWma(const TagSources& s, const std::string& path) {
    TagSet& t = s.tagSet;
    TTagsData data;
    if (!s.wmaTags.readWmaTags(path, data)) {
        s.host.showMessage(MessageKind::Error, path + " 不能加载标签！");
        return;
    }
    t.tagPageShown = true;
    TWMAfile& wma = s.readers.wma;
    wma.readFile(path);
    t.sizeText = sizeText(data.fileSizeBytes);
    // The header's play time; the file size over the peak bit rate is only an estimate.
    t.timeText = lengthText(wma.isValid() ? wma.durationSeconds() : data.lengthSeconds);
    t.infoText = summary(wma.sampleRateHz(), num(wma.bitRateKbps()) + " kbps", wma.channelText());
    setTextTags(t, TagKind::WmaAttributes, data.title, data.author, data.albumTitle, data.year,
                data.genre, data.description);
}

void collectOgg(const TagSources& s, const std::string& path) {
    TagSet& t = s.tagSet;
    TOggVorbis& ogg = s.oggVorbis;
    ogg.readFromFile(path);
    t.sizeText = sizeText(ogg.fileSize() > 0 ? static_cast<std::uint64_t>(ogg.fileSize()) : 0);
    t.timeText = lengthText(ogg.durationSeconds());
    t.infoText =
        summary(ogg.sampleRateHz(), num(ogg.bitRateKbps()) + " kbps", ogg.channelModeName());
    t.tagPageShown = true;
    setTextTags(t, TagKind::VorbisComment, ogg.title(), ogg.artist(), ogg.album(), ogg.date(),
                ogg.genre(), ogg.comment());
}

// The types without a tag page: details only.
void collectDetails(const TagSources& s, AudioFormat format, const std::string& path) {
    TagSet& t = s.tagSet;
    ReaderSet& r = s.readers;
    StreamInfoReader& reader = r.reader(format);
    reader.readFile(path);
    std::string info;
    switch (format) {
        case AudioFormat::Wav:
            info = summary(r.wav.sampleRateHz(), num(r.wav.bitsPerSample()) + " bit",
                           r.wav.channelText());
            break;
        case AudioFormat::Ofr:
            info = summary(r.ofr.sampleRateHz(), num(r.ofr.bitsPerSample()) + " bps",
                           r.ofr.channelText());
            break;
        case AudioFormat::Wv:
            info = summary(r.wv.sampleRateHz(), num(r.wv.bitsPerSample()) + " bps",
                           r.wv.channelText());
            break;
        case AudioFormat::Flac:
            info = summary(r.flac.sampleRateHz(), num(r.flac.bitsPerSample()) + " bit",
                           r.flac.channelText());
            break;
        case AudioFormat::Mpc:
            info = num(r.mpc.bitRateKbps()) + " kbit " + r.mpc.profileText() + " " +
                   r.mpc.channelModeText();
            break;
        case AudioFormat::Spx:
            info = summary(r.spx.sampleRateHz(), num(r.spx.bitRateKbps()) + " kbps",
                           r.spx.channelText());
            break;
        case AudioFormat::Aac:
            info = summary(r.aac.sampleRateHz(), num(r.aac.bitRate() / 1000) + " kbps",
                           channelName(r.aac.channelCount(), "未知", "MONO", "STEREO"));
            break;
        default:
            break;
    }
    setDetails(t, reader, std::move(info));
    t.tagPageShown = false;
}

}  // namespace

void collectTags(const TagSources& s, const std::string& path) {
    s.id3v1.reset();
    s.id3v2.reset();
    s.apeTag.reset();
    s.oggVorbis.reset();

    TagSet& t = s.tagSet;
    auto slash = path.find_last_of('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    t.nameText = path.substr(nameStart);
    t.pathText = path.substr(0, nameStart);
    const std::string type = typeTextOf(path);
    t.typeText = textcodec::upperAscii(type);
    t.resetTags();

    const FormatEntry* entry = findFormat(type);
    if (!entry) return;  // details stay as the previous collection left them
    switch (entry->format) {
        case AudioFormat::Mp3:
            collectMp3(s, path);
            break;
        case AudioFormat::Ape:
            collectApe(s, path);
            break;
        case AudioFormat::Wma:
            collectWma(s, path);
            break;
        case AudioFormat::Ogg:
            collectOgg(s, path);
            break;
        default:
            collectDetails(s, entry->format, path);
            break;
    }
}
