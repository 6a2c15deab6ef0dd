// Registration of the maker's MPEG-4 video codec Zetv in the registry store
// (and in system.ini where a Windows folder is given), done at every start-up
// until it is present, and the check that an H.264 encoder can be loaded, with
// a notice when it cannot. Start-up only; the notice needs the UI thread, the
// rest (RegisterVideoCodecQuietly) runs on any thread.
#pragma once

#include <string>

struct VideoCodecPlaces {
  // Folder holding system.ini (Windows-style or native); empty: this system
  // has no such file, the registry entries alone register the codec.
  std::string windowsFolder;
  // The H.264 encoder library whose loading stands for the x264 codec.
  std::string h264Library = "libx264.so";
};

// The codec's registry entries when neither the icm key nor the drivers.desc
// value is there; then the H.264 check ("视频驱动未安装" when it fails).
void RegisterVideoCodec();
void RegisterVideoCodec(const VideoCodecPlaces& places);
// The same without the notice: true when the H.264 encoder can be loaded.
bool RegisterVideoCodecQuietly(const VideoCodecPlaces& places);
// The notice that the encoder is missing ("视频驱动未安装").
void ShowNoVideoDriverNotice();

// Whether the H.264 encoder library can be loaded.
bool H264EncoderAvailable(const std::string& library);
