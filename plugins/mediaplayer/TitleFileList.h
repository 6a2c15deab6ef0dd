// The file lists of the settings pages: a box's text ("a.wav;b.wav;") split
// into entries, and the entries stored under a list key of the open title.
// An entry with a folder in it is a file outside the title: it is copied into
// the title folder and stored by its name; a bare name is a file of the title
// folder already. Files that are missing or cannot be copied are left out.
// UI thread (the title manager's).
#pragma once

#include <string>
#include <vector>

#include "plugins/mediaplayer/ConfigFile.h"

// The entries of a text, each without ";" and without leading and trailing
// spaces, empty ones included; a text of one character has none.
std::vector<std::string> SplitTitleEntries(const std::string& text);

// The names kept under `listKey` of the open title (nothing written when
// none is kept, nothing done while no title is open).
CStringList StoreTitleFileList(const std::string& listKey, const std::vector<std::string>& entries);

// The values of `key` each followed by ";" (only those whose lower-case text
// holds one of `extensions`, when given).
std::string JoinTitleEntries(const CStringList& values, const std::vector<const char*>& extensions = {});
