// The skin file of our Vernizo: a text index that names the items and their
// keys, with the pictures as PNG or BMP files beside it.
//
// Format (bytes are GBK; one statement per line; leading and trailing blanks
// are ignored; lines starting with '#' or ';' are comments):
//
//   vernizo-skin 1                 first statement: magic and version
//   [ITEM_NAME]                    starts an item; names and keys are exact bytes
//   color KEY R,G,B                a colour (the item's own colour is "SetColor")
//   text KEY value...              a text: everything after the blank that
//                                  follows KEY, up to the end of the line
//   image KEY FILE [L,T,R,B]       a picture file, relative to the folder of the
//                                  index ('/' separated), with its nine-grid
//                                  margins (0,0,0,0 when left out)
//
// An image's rectangle is {0, 0, width, height} of its picture; its kind is
// 1 when the picture has an alpha channel, else 0. A statement that cannot be
// read makes the whole file fail, so a broken skin is noticed at start-up
// rather than as missing pictures later.
//
// Plain data; whoever loads owns it.
#pragma once

#include <QImage>
#include <map>
#include <string>

#include "platform/wintypes.h"

namespace vernizo {

struct SkinImage {
  std::string file;  // native path
  RECT margins{};
  QImage picture;    // loaded with the skin
};

struct SkinItem {
  std::map<std::string, COLORREF> colors;
  std::map<std::string, std::string> texts;
  std::map<std::string, SkinImage> images;
};

struct Skin {
  std::map<std::string, SkinItem> items;
};

// Reads the index `text` whose pictures lie in `folder` (native, UTF-8).
// False with `error` set on the first bad statement or unreadable picture.
bool ParseSkin(const std::string& text, const std::string& folder, Skin& skin, std::string& error);

// Reads the index file at the native path `file`.
bool LoadSkinFile(const std::string& file, Skin& skin, std::string& error);

}  // namespace vernizo
