// The photo of a video frame, as the lobby's chat window and the game
// table take it: the picture as shown, at the display's depth (32 bits, rows
// bottom-up), in a BMP file named after the player.
#pragma once

#include <QImage>
#include <string>

#include "platform/ui/Controls.h"

namespace avphoto {

// The player's name as a part of a file name: path separators, control
// characters and runs of dots become "_", so a photo always lands in its
// folder; double-byte characters stay whole (a trail byte may be 0x5C).
std::string NamePart(const std::string& name);

// Writes `shown` into `dir` as "【name】tick.png" (the folder is made when the
// first write fails) and returns the text that tells the person where it
// went, or that the file could not be made.
CString Save(const QImage& shown, const CString& dir, const std::string& playerName);

}  // namespace avphoto
