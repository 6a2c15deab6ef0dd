// libavcodec, loaded the first time a decoder is wanted rather than with the
// program: it drags in every codec library of the system (AV1, HEVC, VPx ...),
// which a program only needs once it shows video. The functions here are
// libavcodec's own, same names and meaning, under plat::media::avc; when the
// library cannot be loaded they fail as libavcodec does when out of memory
// or without the codec (null, AVERROR(ENOSYS), nothing done).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace plat::media::avc {

// Whether libavcodec could be loaded (loads it on the first call).
bool Loaded();

const AVCodec* avcodec_find_decoder(enum AVCodecID id);
AVCodecContext* avcodec_alloc_context3(const AVCodec* codec);
void avcodec_free_context(AVCodecContext** ctx);
int avcodec_open2(AVCodecContext* ctx, const AVCodec* codec, AVDictionary** options);
int avcodec_send_packet(AVCodecContext* ctx, const AVPacket* packet);
int avcodec_receive_frame(AVCodecContext* ctx, AVFrame* frame);
int avcodec_default_get_buffer2(AVCodecContext* ctx, AVFrame* frame, int flags);
AVPacket* av_packet_alloc();
void av_packet_free(AVPacket** packet);
void av_packet_unref(AVPacket* packet);
int av_new_packet(AVPacket* packet, int size);

}  // namespace plat::media::avc
