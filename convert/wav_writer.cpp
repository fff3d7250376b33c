/*
 * Makes WAV outputs. open picks the target layout from the settings and the source, writes a
 * header with zero sizes and builds the pipeline. consume and finish append the converted PCM.
 * finish then patches the RIFF and data sizes and closes the file. writeTags runs on the closed
 * file and appends an INFO chunk while growing the RIFF size. Every write failure reports errno
 * once through fail and closes the file.
 */
#include "convert/wav_writer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "convert/output_file.h"
#include "convert/output_kinds.h"
#include "convert/output_tags.h"
#include "core/binary_file.h"
#include "core/file_rewrite.h"
#include "core/host.h"
#include "settings/converter_settings.h"
#include "tags/tag_model_render.h"

namespace {

// Writes the low `bytes` bytes of v, least significant first. For example, 0xFFFE with 2 bytes
// gives FE FF.
void putLe(std::uint8_t* p, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The settings' layout, the source's own where they say so.
AudioSpec wavTarget(const ConverterSettings& s, const AudioSpec& source) {
    // WAVE_FORMAT_EXTENSIBLE holds up to eight speakers in its mask as FFmpeg reads it.
    const AcceptedAudio accepts = outputKindRow(OutputKind::Wav).accepts;
    AudioSpec f;
    // A zero rate, width or channel setting takes the source's value, with the channel count
    // capped at the format's maximum. The source's speaker mask is kept only when the channel
    // count is unchanged.
    f.rate = s.wavRateHz() ? static_cast<std::uint32_t>(s.wavRateHz()) : source.rate;
    f.channels = s.wavChannels() ? static_cast<unsigned>(s.wavChannels())
                                 : std::min(source.channels, accepts.maxChannels);
    if (f.channels == source.channels) f.channelMask = source.channelMask;
    f.type = s.wavBits() ? integerType(static_cast<unsigned>(s.wavBits()))
                         : losslessType(source.type, accepts.maxBits);
    return f;
}

}  // namespace

bool WavWriter::keepsSourceFormat(const ConverterSettings& s) {
    // True when any one of the three settings is 0, meaning it follows the source.
    return s.wavRateHz() == 0 || s.wavBits() == 0 || s.wavChannels() == 0;
}

std::vector<std::uint8_t> makeWavHeader(const AudioSpec& f) {
    const PcmFormat pcm = describeFormat(f.bits(), f.rate, f.channels);
    auto plain = makeWavHeader(pcm);
    // The 44-byte header serves mono or stereo at up to 16 bits. For example, 24-bit stereo or
    // 16-bit 5.1 takes the 68-byte form.
    if (f.channels <= 2 && f.bits() <= 16) return {plain.begin(), plain.end()};
    // Zero-filled, so the data size at offset 64 starts as 0. The first 36 bytes, up to the bit
    // depth, come from the plain header.
    std::vector<std::uint8_t> h(68, 0);
    std::memcpy(h.data(), plain.data(), 36);
    // RIFF size 60 is the 68 header bytes minus 8. The fmt chunk grows to 40 bytes with the
    // extensible tag, 22 extension bytes and the valid bits.
    putLe(h.data() + 4, 60, 4);
    putLe(h.data() + 16, 40, 4);
    putLe(h.data() + 20, 0xFFFE, 2);
    putLe(h.data() + 36, 22, 2);
    putLe(h.data() + 38, f.bits(), 2);
    // A mask that does not name one speaker per channel names none.
    std::uint64_t mask = f.speakers();
    // For example, a 6-channel mask with 6 bits set is written as it is, while a mask with 2 bits
    // set for 6 channels is written as 0.
    putLe(h.data() + 40,
          std::popcount(mask) == static_cast<int>(f.channels) ? static_cast<std::uint32_t>(mask) : 0,
          4);
    // KSDATAFORMAT_SUBTYPE_PCM
    const std::uint8_t pcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::memcpy(h.data() + 44, pcmGuid, 16);
    std::memcpy(h.data() + 60, "data", 4);
    return h;
}

std::array<std::uint8_t, 44> makeWavHeader(const PcmFormat& f) {
    std::array<std::uint8_t, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    putLe(h.data() + 4, 36, 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    putLe(h.data() + 16, 16, 4);
    putLe(h.data() + 20, 1, 2);
    putLe(h.data() + 22, f.channels, 2);
    putLe(h.data() + 24, f.sampleRate, 4);
    putLe(h.data() + 28, f.bytesPerSecond, 4);
    putLe(h.data() + 32, f.blockAlign, 2);
    putLe(h.data() + 34, f.bitsPerSample, 2);
    std::memcpy(h.data() + 36, "data", 4);
    putLe(h.data() + 40, 0, 4);
    return h;
}

WavWriter::~WavWriter() {
    close();
}

OpenResult WavWriter::open(const WriterContext& context) {
    host_ = &context.host;
    path_ = context.displayPath;
    const AudioSpec target = wavTarget(context.settings, context.input());
    const std::vector<std::uint8_t> header = makeWavHeader(target);
    headerBytes_ = header.size();
    file_ = createOutputFile(context);
    if (!file_) return OpenResult::StopBatch;
    // Creation failures return StopBatch from createOutputFile's null. A header that cannot be
    // written fails only this row.
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        fail();
        return OpenResult::Failed;
    }
    // Built only after the header is written, so a failed open leaves pipeline_ unset.
    makePipeline(context, target, ScaleOrder::AfterConversion);
    return OpenResult::Opened;
}

bool WavWriter::consume(std::uint8_t* block, std::size_t n) {
    return write(pipeline_->process(block, n));
}

bool WavWriter::write(AudioPipeline::Bytes pcm) {
    auto [bytes, count] = pcm;
    // An empty pipeline result is not written, and counts as success.
    if (count > 0 && std::fwrite(bytes, 1, count, file_) != count) return fail();
    return true;
}

bool WavWriter::finish() {
    if (!write(pipeline_->flush())) return false;
    if (std::fflush(file_) != 0) return fail();
    // The file position after the flush is the whole file's size, header included.
    long size = std::ftell(file_);
    std::uint8_t field[4];
    auto patch = [&](long offset, std::uint32_t value) {
        putLe(field, value, 4);
        return std::fseek(file_, offset, SEEK_SET) == 0 && std::fwrite(field, 1, 4, file_) == 4;
    };
    // The sizes are 32-bit fields.
    auto s = static_cast<std::uint32_t>(size);
    const auto header = static_cast<long>(headerBytes_);
    // For example, a 44-byte header with 1000 data bytes gives size 1044, a RIFF field of 1036 at
    // offset 4 and a data field of 1000 at offset 40. With 68 bytes the data field sits at offset
    // 64.
    if (size < header || !patch(4, s - 8) || !patch(header - 4, s - static_cast<std::uint32_t>(header)))
        return fail();
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok) return fail();
    return true;
}

bool WavWriter::writeTags(const WriterContext& context) {
    const std::string chunk = tagrender::riffInfoChunk(outputTagModel(context), "Quillatone");
    // An empty chunk means there are no tags to add, and the file stays as finished.
    if (chunk.empty()) return true;
    const std::int64_t size = fileio::fileSize(context.outputPath);
    if (size < 44) return tagSaveFailed(context);
    // Chunks start at even offsets: an odd data chunk gets its pad byte first.
    const std::string tail = (size & 1 ? std::string(1, '\0') : std::string()) + chunk;
    // For example, a 1045-byte file with a 30-byte chunk gets a pad byte, a 31-byte tail and a
    // RIFF size of 1068.
    const auto riffSize = static_cast<std::uint32_t>(size + tail.size() - 8);
    if (!fileio::appendTo(context.outputPath, tail) ||
        !fileio::writeAt(context.outputPath, 4, bytes::le32Bytes(riffSize)))
        return tagSaveFailed(context);
    return true;
}

void WavWriter::abandon() {
    close();
}

// Always returns false, so callers can write `return fail();`. The file is closed after the
// report.
bool WavWriter::fail() {
    reportOutputError(path_, OutputStep::Write, errno, *host_);
    close();
    return false;
}

void WavWriter::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}
