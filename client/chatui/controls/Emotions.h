// The 90 standard emoticons: their codes as typed and sent ("/:wx"), their
// names (the picker's tips) and the lookup of a code at a slash. Index i is
// picture i of the application's 22 x 22 emoticon image list and the file
// "face\Emotion\Emotion%03d.gif" of i + 1. Texts are GBK. Any thread.
#pragma once

constexpr int EMOTION_COUNT = 90;

extern const char* const EmotionCodes[EMOTION_COUNT];
extern const char* const EmotionNames[EMOTION_COUNT];

// The index of the first code that `text` (starting at a "/", which is not
// compared) begins with, or -1. The text need not be NUL-terminated beyond
// `length` characters; length -1 means up to the NUL.
int FindEmotionCode(const char* text, int length = -1);
