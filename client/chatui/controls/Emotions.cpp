#include "client/chatui/controls/Emotions.h"

#include <cstring>

// The table order decides which code is found first; no code is a prefix of
// another. Names are GBK (the tips of the picker).
const char* const EmotionCodes[EMOTION_COUNT] = {
    "/:wx",  // 0
    "/:pz",  // 1
    "/:se",  // 2
    "/:fd",  // 3
    "/:dy",  // 4
    "/:ll",  // 5
    "/:hx",  // 6
    "/:bz",  // 7
    "/:shui",  // 8
    "/:dk",  // 9
    "/:gg",  // 10
    "/:fn",  // 11
    "/:tp",  // 12
    "/:cy",  // 13
    "/:jy",  // 14
    "/:ng",  // 15
    "/:kuk",  // 16
    "/:lengh",  // 17
    "/:zk",  // 18
    "/:tuu",  // 19
    "/:tx",  // 20
    "/:ka",  // 21
    "/:baiy",  // 22
    "/:am",  // 23
    "/:jie",  // 24
    "/:kun",  // 25
    "/:jk",  // 26
    "/:lh",  // 27
    "/:hanx",  // 28
    "/:db",  // 29
    "/:fendou",  // 30
    "/:zhm",  // 31
    "/:yiw",  // 32
    "/:xu",  // 33
    "/:yun",  // 34
    "/:zhem",  // 35
    "/:shuai",  // 36
    "/:kl",  // 37
    "/:qiao",  // 38
    "/:zj",  // 39
    "/:ch",  // 40
    "/:kb",  // 41
    "/:gz",  // 42
    "/:qd",  // 43
    "/:huaix",  // 44
    "/:zhh",  // 45
    "/:yhh",  // 46
    "/:hq",  // 47
    "/:bs",  // 48
    "/:wq",  // 49
    "/:kk",  // 50
    "/:yx",  // 51
    "/:qq",  // 52
    "/:xia",  // 53
    "/:kel",  // 54
    "/:cd",  // 55
    "/:xig",  // 56
    "/:pj",  // 57
    "/:lq",  // 58
    "/:pp",  // 59
    "/:kf",  // 60
    "/:fan",  // 61
    "/:zt",  // 62
    "/:mg",  // 63
    "/:dx",  // 64
    "/:sa",  // 65
    "/:xin",  // 66
    "/:xs",  // 67
    "/:dg",  // 68
    "/:shd",  // 69
    "/:zhd",  // 70
    "/:dao",  // 71
    "/:zq",  // 72
    "/:pch",  // 73
    "/:bb",  // 74
    "/:yl",  // 75
    "/:ty",  // 76
    "/:lw",  // 77
    "/:yb",  // 78
    "/:qiang",  // 79
    "/:ruo",  // 80
    "/:ws",  // 81
    "/:shl",  // 82
    "/:bq",  // 83
    "/:gy",  // 84
    "/:qt",  // 85
    "/:cj",  // 86
    "/:aini",  // 87
    "/:bu",  // 88
    "/:hd",  // 89
};

const char* const EmotionNames[EMOTION_COUNT] = {
    "\xCE" "\xA2" "\xD0" "\xA6",  // /:wx
    "\xC6" "\xB2" "\xD7" "\xEC",  // /:pz
    "\xC9" "\xAB",  // /:se
    "\xB7" "\xA2" "\xB4" "\xF4",  // /:fd
    "\xB5" "\xC3" "\xD2" "\xE2",  // /:dy
    "\xC1" "\xF7" "\xC0" "\xE1",  // /:ll
    "\xBA" "\xA6" "\xD0" "\xDF",  // /:hx
    "\xB1" "\xD5" "\xD7" "\xEC",  // /:bz
    "\xCB" "\xAF",  // /:shui
    "\xB4" "\xF3" "\xBF" "\xDE",  // /:dk
    "\xDE" "\xCF" "\xDE" "\xCE",  // /:gg
    "\xB7" "\xA2" "\xC5" "\xAD",  // /:fn
    "\xB5" "\xF7" "\xC6" "\xA4",  // /:tp
    "\xDF" "\xDA" "\xD1" "\xC0",  // /:cy
    "\xBE" "\xAA" "\xD1" "\xC8",  // /:jy
    "\xC4" "\xD1" "\xB9" "\xFD",  // /:ng
    "\xBF" "\xE1",  // /:kuk
    "\xC0" "\xE4" "\xBA" "\xB9",  // /:lengh
    "\xD7" "\xA5" "\xBF" "\xF1",  // /:zk
    "\xCD" "\xC2",  // /:tuu
    "\xCD" "\xB5" "\xD0" "\xA6",  // /:tx
    "\xBF" "\xC9" "\xB0" "\xAE",  // /:ka
    "\xB0" "\xD7" "\xD1" "\xDB",  // /:baiy
    "\xB0" "\xC1" "\xC2" "\xFD",  // /:am
    "\xBC" "\xA2" "\xB6" "\xF6",  // /:jie
    "\xC0" "\xA7",  // /:kun
    "\xBE" "\xAA" "\xBF" "\xD6",  // /:jk
    "\xC1" "\xF7" "\xBA" "\xB9",  // /:lh
    "\xBA" "\xA9" "\xD0" "\xA6",  // /:hanx
    "\xB4" "\xF3" "\xB1" "\xF8",  // /:db
    "\xB7" "\xDC" "\xB6" "\xB7",  // /:fendou
    "\xD6" "\xE4" "\xC2" "\xEE",  // /:zhm
    "\xD2" "\xC9" "\xCE" "\xCA",  // /:yiw
    "\xD0" "\xEA",  // /:xu
    "\xD4" "\xCE",  // /:yun
    "\xD5" "\xDB" "\xC4" "\xA5",  // /:zhem
    "\xCB" "\xA5",  // /:shuai
    "\xF7" "\xBC" "\xF7" "\xC3",  // /:kl
    "\xC7" "\xC3" "\xB4" "\xF2",  // /:qiao
    "\xD4" "\xD9" "\xBC" "\xFB",  // /:zj
    "\xB2" "\xC1" "\xBA" "\xB9",  // /:ch
    "\xBF" "\xD9" "\xB1" "\xC7",  // /:kb
    "\xB9" "\xC4" "\xD5" "\xC6",  // /:gz
    "\xF4" "\xDC" "\xB4" "\xF3" "\xC1" "\xCB",  // /:qd
    "\xBB" "\xB5" "\xD0" "\xA6",  // /:huaix
    "\xD7" "\xF3" "\xBA" "\xDF" "\xBA" "\xDF",  // /:zhh
    "\xD3" "\xD2" "\xBA" "\xDF" "\xBA" "\xDF",  // /:yhh
    "\xB9" "\xFE" "\xC7" "\xB7",  // /:hq
    "\xB1" "\xC9" "\xCA" "\xD3",  // /:bs
    "\xCE" "\xAF" "\xC7" "\xFC",  // /:wq
    "\xBF" "\xEC" "\xBF" "\xDE" "\xC1" "\xCB",  // /:kk
    "\xD2" "\xF5" "\xCF" "\xD5",  // /:yx
    "\xC7" "\xD7" "\xC7" "\xD7",  // /:qq
    "\xCF" "\xC5",  // /:xia
    "\xBF" "\xC9" "\xC1" "\xAF",  // /:kel
    "\xB2" "\xCB" "\xB5" "\xB6",  // /:cd
    "\xCE" "\xF7" "\xB9" "\xCF",  // /:xig
    "\xC6" "\xA1" "\xBE" "\xC6",  // /:pj
    "\xC0" "\xBA" "\xC7" "\xF2",  // /:lq
    "\xC6" "\xB9" "\xC5" "\xD2",  // /:pp
    "\xBF" "\xA7" "\xB7" "\xC8",  // /:kf
    "\xB7" "\xB9",  // /:fan
    "\xD6" "\xED" "\xCD" "\xB7",  // /:zt
    "\xC3" "\xB5" "\xB9" "\xE5",  // /:mg
    "\xB5" "\xF2" "\xD0" "\xBB",  // /:dx
    "\xCA" "\xBE" "\xB0" "\xAE",  // /:sa
    "\xB0" "\xAE" "\xD0" "\xC4",  // /:xin
    "\xD0" "\xC4" "\xCB" "\xE9",  // /:xs
    "\xB5" "\xB0" "\xB8" "\xE2",  // /:dg
    "\xC9" "\xC1" "\xB5" "\xE7",  // /:shd
    "\xD5" "\xA8" "\xB5" "\xAF",  // /:zhd
    "\xB5" "\xB6",  // /:dao
    "\xC6" "\xA4" "\xC7" "\xF2",  // /:zq
    "\xC6" "\xB0" "\xB3" "\xE6",  // /:pch
    "\xB1" "\xE3" "\xB1" "\xE3",  // /:bb
    "\xD4" "\xC2" "\xC1" "\xC1",  // /:yl
    "\xCC" "\xAB" "\xD1" "\xF4",  // /:ty
    "\xC0" "\xF1" "\xCE" "\xEF",  // /:lw
    "\xD3" "\xB5" "\xB1" "\xA7",  // /:yb
    "\xC7" "\xBF",  // /:qiang
    "\xC8" "\xF5",  // /:ruo
    "\xCE" "\xD5" "\xCA" "\xD6",  // /:ws
    "\xCA" "\xA4" "\xC0" "\xFB",  // /:shl
    "\xB1" "\xA7" "\xC8" "\xAD",  // /:bq
    "\xB9" "\xB4" "\xD2" "\xFD",  // /:gy
    "\xC8" "\xAD" "\xCD" "\xB7",  // /:qt
    "\xB2" "\xEE" "\xBE" "\xA2",  // /:cj
    "\xB0" "\xAE" "\xC4" "\xE3",  // /:aini
    "NO",  // /:bu
    "OK",  // /:hd
};

int FindEmotionCode(const char* text, int length) {
  if (!text) return -1;
  size_t available = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  for (int i = 0; i < EMOTION_COUNT; ++i) {
    const char* code = EmotionCodes[i];
    size_t n = std::strlen(code);
    if (available < n) continue;
    // The first character is the slash the caller stands on.
    if (std::memcmp(text + 1, code + 1, n - 1) == 0) return i;
  }
  return -1;
}
