// The numbers and texts of the title windows: the templates of the three
// settings pages and the three title dialogs, their control ids and the
// strings they show (the plug-in's table, module "Cinemon"). UI thread.
#pragma once

#include <string>

#include "platform/wintypes.h"

// Templates.
constexpr UINT IDD_AUDIO_INPUT_PAGE = 7089;
constexpr UINT IDD_INPUT_TITLE_NAME = 7091;
constexpr UINT IDD_OUTPUT_TITLE = 7095;
constexpr UINT IDD_VIDEO_INPUT_PAGE = 7096;
constexpr UINT IDD_VIDEO_EFFECT_PAGE = 7101;
constexpr UINT IDD_SET_TITLE = 7117;

// Shared by several templates: the first and second group box or label.
constexpr int IDC_TITLE_GROUP1 = 7193;
constexpr int IDC_TITLE_GROUP2 = 7194;

// Audio input page.
constexpr int IDC_AUDIO_MIC = 7098;
constexpr int IDC_AUDIO_SOUNDFILE = 7104;
constexpr int IDC_AUDIO_SOUNDFILE_BROWSE = 7145;
constexpr int IDC_AUDIO_SOUNDFILE_TEXT = 7153;
constexpr int IDC_AUDIO_PLAYER = 7102;
constexpr int IDC_AUDIO_PLAYER_BROWSE = 7143;
constexpr int IDC_AUDIO_PLAYER_TEXT = 7151;

// Video input page.
constexpr int IDC_VIDEO_CAMERA = 7126;
constexpr int IDC_VIDEO_PICTURE = 7130;
constexpr int IDC_VIDEO_PICTURE_BROWSE = 7146;
constexpr int IDC_VIDEO_PICTURE_TEXT = 7147;
constexpr int IDC_VIDEO_PICTURE_RATE = 7144;
constexpr int IDC_VIDEO_RATE_LABEL = 7195;
constexpr int IDC_VIDEO_ANIMATION = 7103;
constexpr int IDC_VIDEO_ANIMATION_BROWSE = 7143;
constexpr int IDC_VIDEO_ANIMATION_TEXT = 7151;
constexpr int IDC_VIDEO_PLAYER = 7107;
constexpr int IDC_VIDEO_PLAYER_BROWSE = 7148;
constexpr int IDC_VIDEO_PLAYER_TEXT = 7156;
constexpr int IDC_VIDEO_MODE_PART = 7109;
constexpr int IDC_VIDEO_MODE_OVERLAP = 7116;
constexpr int IDC_VIDEO_MODE_TRANSPARENT = 7119;
constexpr int IDC_VIDEO_MAIN = 7142;
constexpr int IDC_VIDEO_MAIN_LABEL = 7196;
constexpr int IDC_VIDEO_POSITION = 7149;
constexpr int IDC_VIDEO_POSITION_LABEL = 7197;
constexpr int IDC_VIDEO_MASK_SWATCH = 7152;
constexpr int IDC_VIDEO_MASK_LABEL = 7198;
constexpr int IDC_VIDEO_MASK_BROWSE = 7154;
constexpr int IDC_VIDEO_TRANSPARENCY = 7150;
constexpr int IDC_VIDEO_TRANSPARENCY_LABEL = 7155;

// Video effect page.
constexpr int IDC_EFFECT_GRAY = 7124;
constexpr int IDC_EFFECT_NEGATIVE = 7125;
constexpr int IDC_EFFECT_MIRROR_H = 7106;
constexpr int IDC_EFFECT_MIRROR_V = 7113;
constexpr int IDC_EFFECT_BLUR = 7118;
constexpr int IDC_EFFECT_BLUR_LEVEL = 7122;
constexpr int IDC_EFFECT_SHARPEN = 7121;
constexpr int IDC_EFFECT_SHARPEN_LEVEL = 7123;

// Name dialog.
constexpr int IDC_NAME_TITLE = 7088;
constexpr int IDC_NAME_NEW_CATEGORY = 7189;
constexpr int IDC_NAME_CATEGORIES = 7190;
constexpr int IDC_NAME_CHOICE_NEW = 7191;
constexpr int IDC_NAME_CHOICE_EXISTING = 7192;

// Export dialog.
constexpr int IDC_OUTPUT_FOLDER = 7160;
constexpr int IDC_OUTPUT_TITLES = 7162;
constexpr int IDC_OUTPUT_BROWSE = 7163;

// Settings dialog.
constexpr int IDC_SET_TITLE_TAB = 7135;

// Strings.
constexpr UINT IDS_NEED_AUDIO_SOURCE = 7000;
constexpr UINT IDS_SOUND_FILES = 7001;
constexpr UINT IDS_MEDIA_FILES = 7002;
constexpr UINT IDS_PICTURE = 7006;
constexpr UINT IDS_ANIMATION = 7007;
constexpr UINT IDS_EMPTY_TITLE_NAME = 7034;
constexpr UINT IDS_CATEGORY_EXISTS = 7035;
constexpr UINT IDS_EMPTY_CATEGORY = 7036;
constexpr UINT IDS_BAD_EXPORT_FOLDER = 7038;
constexpr UINT IDS_NO_TITLE_CHOSEN = 7039;
constexpr UINT IDS_FOLDER_CAPTION = 7040;
constexpr UINT IDS_FOLDER_PROMPT = 7041;
constexpr UINT IDS_PAGE_VIDEO_INPUT = 7042;
constexpr UINT IDS_PAGE_AUDIO_INPUT = 7043;
constexpr UINT IDS_PAGE_VIDEO_EFFECT = 7044;
constexpr UINT IDS_CAMERA = 7045;
constexpr UINT IDS_VIDEO_INPUT = 7047;
constexpr UINT IDS_TRANSPARENCY = 7048;
constexpr UINT IDS_NEED_VIDEO_SOURCE = 7049;
constexpr UINT IDS_ONE_FILE_SOURCE = 7050;
constexpr UINT IDS_ANIMATION_FILES = 7051;
constexpr UINT IDS_UNUSABLE_TITLE_NAME = 7054;

// Registers the templates and strings once (every window here calls it).
void RegisterTitleResources();
// A string of the table, empty when missing.
std::string LoadTitleString(UINT id);
