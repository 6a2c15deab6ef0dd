// Points the room's panels at the plug-in's own dialogs: the media button of
// the input, and the audio/video panel's invitation and personal-settings
// buttons. Called once when the plug-in starts.
#pragma once

namespace IMPTPChat {

void InstallRoomDialogOpeners();

}  // namespace IMPTPChat
