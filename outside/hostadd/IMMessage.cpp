/*
 * Fills a message's fields straight from the constructor's arguments, without checking any of
 * them.
 */
#include "include/hostadd/IMMessage.h"

IMMessage::IMMessage(UINT type_, long p1_, long p2_, long p3_, void* ptr_, const char* text_, UINT len_)
    : type(type_), p1(p1_), p2(p2_), p3(p3_), ptr(ptr_), text(text_), len(len_) {}

IMMessage::~IMMessage() = default;
