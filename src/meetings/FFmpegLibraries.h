#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

namespace rezuror {

// The FFmpeg calls the system audio writer makes, taken from the system's libavformat,
// libavcodec and libavutil when the first file is written rather than linked into the
// program: those three bring some eighty libraries of codecs, image and network formats with
// them, which every start would load and keep resident only for a meeting that retains its
// system audio. The major versions are those of the headers built against, so the calls
// keep their signatures.
struct FFmpegLibraries {
#define REZUROR_FFMPEG_CALLS(CALL)                                                                 \
    CALL(av_audio_fifo_alloc)                                                                      \
    CALL(av_audio_fifo_free)                                                                       \
    CALL(av_audio_fifo_read)                                                                       \
    CALL(av_audio_fifo_size)                                                                       \
    CALL(av_audio_fifo_write)                                                                      \
    CALL(av_channel_layout_copy)                                                                   \
    CALL(av_channel_layout_default)                                                                \
    CALL(av_frame_alloc)                                                                           \
    CALL(av_frame_free)                                                                            \
    CALL(av_frame_get_buffer)                                                                      \
    CALL(av_frame_unref)                                                                           \
    CALL(av_free)                                                                                  \
    CALL(av_freep)                                                                                 \
    CALL(av_log_set_level)                                                                         \
    CALL(av_malloc)                                                                                \
    CALL(av_packet_alloc)                                                                          \
    CALL(av_packet_free)                                                                           \
    CALL(av_packet_rescale_ts)                                                                     \
    CALL(avcodec_alloc_context3)                                                                   \
    CALL(avcodec_find_encoder)                                                                     \
    CALL(avcodec_free_context)                                                                     \
    CALL(avcodec_open2)                                                                            \
    CALL(avcodec_parameters_from_context)                                                          \
    CALL(avcodec_receive_packet)                                                                   \
    CALL(avcodec_send_frame)                                                                       \
    CALL(av_interleaved_write_frame)                                                               \
    CALL(av_write_trailer)                                                                         \
    CALL(avformat_alloc_output_context2)                                                           \
    CALL(avformat_free_context)                                                                    \
    CALL(avformat_new_stream)                                                                      \
    CALL(avformat_write_header)                                                                    \
    CALL(avio_alloc_context)                                                                       \
    CALL(avio_context_free)                                                                        \
    CALL(avio_flush)
#define REZUROR_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    REZUROR_FFMPEG_CALLS(REZUROR_FFMPEG_MEMBER)
#undef REZUROR_FFMPEG_MEMBER

    // Loaded on the first call, from any thread; none when a library or a call is missing.
    // The libraries stay loaded from then on.
    static const FFmpegLibraries* shared();
};

} // namespace rezuror
