// Webrunner, the handler of the client's link scheme "qourl": the desktop
// starts it with the link and the word "imweb". It turns the link's query into
// a SERVERINFORMATION document and hands it to the running client's frame by
// WM_COPYDATA; when no client runs it offers to start the installed one.
// Everything runs on the UI thread of the one application object.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The window class of the client's dialogs, and the title of its log-in
// window, which cannot take a command.
constexpr const char* kClientWindowClass = "QOIM#32770";
constexpr const char* kClientLoginTitle = "Xolva用户登录";
// Where the installed client says where it lives.
constexpr const char* kClientRegistryKey = "Software\\QOMR\\Xolvane";
constexpr const char* kClientProgram = "Talvo.exe";
constexpr const char* kProductShortName = "Xolva";

// A pair's key and value keep at most this many bytes.
constexpr size_t kWebLinkTextLimit = 255;

// Pairs in the order first seen; a key seen again keeps its first value.
using WebLinkPairs = std::vector<std::pair<std::string, std::string>>;

// The link without the scheme's eight characters ("qourl://") and without a
// last backslash.
std::string WebLinkQuery(const std::string& link);

// Splits "key=value&key=value": "=" ends a key and "&" a value; a last key
// with its "=" takes the rest; a last text without "=" is dropped. Nothing is
// decoded.
WebLinkPairs ParseWebLinkQuery(const std::string& query);

// The value of `key`, "" when absent.
std::string WebLinkValue(const WebLinkPairs& pairs, const std::string& key);

struct WebCommandFields {
  std::string commandType;
  std::string roomId;
  std::string roomName;
  std::string roomTypeName;
};

// "<?xml version="1.0"?>" and SERVERINFORMATION holding AppType ("IM"),
// CommandType, RoomID, RoomName and RoomTypeName, their texts escaped.
std::string BuildServerInformationXml(const WebCommandFields& fields);

// Sends the document to the client's frame: the first top-level window of the
// client's class not titled as the log-in window, else the first of the
// class. False when no window of the class exists.
bool SendWebCommandToClient(const std::string& xml);

// The program's work after the crash handler and the window kit: the
// arguments after the program's name; the exit code (0).
int RunWebLink(const std::vector<std::string>& args);
