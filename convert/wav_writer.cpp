#include "convert/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "convert/output_file.h"
#include "convert/output_tags.h"
#include "core/binary_file.h"
#include "core/file_rewrite.h"
#include "core/host.h"
#include "settings/converter_settings.h"
#include "tags/tag_model_render.h"

namespace {

void putLe(std::uint8_t* p, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

PcmFormat wavTarget(const ConverterSettings& s) {
    return describeFormat(static_cast<unsigned>(s.wavBits()),
                          static_cast<std::uint32_t>(s.wavRateHz()),
                          static_cast<unsigned>(s.wavChannels()));
}

}  // namespace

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
    const ConverterSettings& s = context.settings;
    PcmFormat target = wavTarget(s);
    auto header = makeWavHeader(target);
    file_ = createOutputFile(context);
    if (!file_) return OpenResult::StopBatch;
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        fail("写入");
        return OpenResult::Failed;
    }
    pipeline_.emplace(context.source, target, s.normalize, s.normalizePercent, host_);
    return OpenResult::Opened;
}

bool WavWriter::consume(std::uint8_t* block, std::size_t n) {
    auto [bytes, count] = pipeline_->convertThenNormalize(block, n);
    if (count > 0 && std::fwrite(bytes, 1, count, file_) != count) return fail("写入");
    return true;
}

bool WavWriter::finish() {
    if (std::fflush(file_) != 0) return fail("写入");
    long size = std::ftell(file_);
    std::uint8_t field[4];
    auto patch = [&](long offset, std::uint32_t value) {
        putLe(field, value, 4);
        return std::fseek(file_, offset, SEEK_SET) == 0 && std::fwrite(field, 1, 4, file_) == 4;
    };
    // The sizes are 32-bit fields.
    auto s = static_cast<std::uint32_t>(size);
    if (size < 44 || !patch(4, s - 8) || !patch(40, s - 44)) return fail("写入");
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok) return fail("写入");
    return true;
}

bool WavWriter::writeTags(const WriterContext& context) {
    const std::string chunk = tagrender::riffInfoChunk(outputTagModel(context), "Quillatone");
    if (chunk.empty()) return true;
    const std::int64_t size = fileio::fileSize(context.outputPath);
    if (size < 44) return tagSaveFailed(context);
    // Chunks start at even offsets: an odd data chunk gets its pad byte first.
    const std::string tail = (size & 1 ? std::string(1, '\0') : std::string()) + chunk;
    const auto riffSize = static_cast<std::uint32_t>(size + tail.size() - 8);
    if (!fileio::appendTo(context.outputPath, tail) ||
        !fileio::writeAt(context.outputPath, 4, bytes::le32Bytes(riffSize)))
        return tagSaveFailed(context);
    return true;
}

void WavWriter::abandon() {
    close();
}

bool WavWriter::fail(const std::string& what) {
    reportOutputError(path_, what, errno, *host_);
    close();
    return false;
}

void WavWriter::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}
