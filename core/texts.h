// Every literal text of the program, once, as GBK bytes. The definitions live
// in texts.cpp, which is written in UTF-8 and built from a copy in which every
// character past ASCII in a literal is a \x escape of its GBK bytes
// (cmake/PelkoraEscapedTexts.cmake): every compiler gives the same bytes, and
// code built without a GBK execution character set (the Qt window) sees them
// too.
#pragma once

// The configured values, which the texts are used with.
#include "core/build_config.h"

namespace pelkora {

// The table and the event server.
extern const char NoRecordText[];  // "没有记录"
extern const char PollPath[];      // "/act/2006/pt/act_getpic.php?id="
extern const char PicturePath[];   // "/act/2006/pt/act_enter.php"
extern const char EventEnd[];      // "2006年2月12日0时0分0秒"
// The characters after year, month, day, hour, minute and second in a
// date-time text.
extern const char* const DateTimeUnits[6];
namespace texts {

extern const char NumberHeader[];
extern const char AddressHeader[];
extern const char TimeHeader[];

extern const char IdKey[];           // "&id="
extern const char ParamSeparator[];  // "&"

// Poll worker.
extern const char ReadFailed[];
extern const char FailStreakPrefix[];
extern const char FailStreakSuffix[];
extern const char FoundPrefix[];
extern const char FoundNewSuffix[];
extern const char FoundKnownSuffix[];
extern const char NewPieceBoxPrefix[];
extern const char NewPieceBoxMiddle[];
extern const char NewPieceBoxQuestion[];
extern const char NewPieceBoxTitle[];
extern const char AllCollected[];
extern const char CollectionEnded[];
extern const char BrowserProgram[];
extern const char DefaultSoundFile[];  // "canyon.mp3"
extern const char CrLf[];

// Run control: the captions of 按钮1 and the status texts.
extern const char CaptionIdle[];
extern const char CaptionRunning[];
extern const char CaptionComplete[];
extern const char RunStarting[];
extern const char RunStopping[];

// Statistics line.
extern const char StatsPrefix[];
extern const char StatsReads[];
extern const char StatsFailures[];
extern const char StatsPictures[];
extern const char StatsNew[];
extern const char StatsEnd[];
extern const char Hours[];
extern const char Minutes[];
extern const char Seconds[];

// Record file.
extern const char RecordFileName[];   // "地址记录.txt"
extern const char RecordSeparator[];  // "、"
extern const char FilePrefix[];
extern const char LoadPrefix[];
extern const char ViewPrefix[];
extern const char SavedSuffix[];
extern const char SaveFailedSuffix[];
extern const char LoadedSuffix[];
extern const char OpenFailedSuffix[];
extern const char ViewFailedSuffix[];
extern const char CloseSaveFailed[];
extern const char ErrorTitle[];
// A file at the record path that is kept before the first save replaces it.
extern const char ForeignFormNote[];  // after the load text: not in the form saved
extern const char KeptOnSaveNote[];   // after the open failure
extern const char KeptPrefix[];
extern const char KeptSuffix[];
// The message box of a second start in the same directory.
extern const char AlreadyRunning[];
extern const char EditorProgram[];

// Sorting.
extern const char SortDone[];
extern const char SortNotReport[];
extern const char SortBadColumn[];
extern const char SortBadType[];

// Window.
extern const char TitlePrefix[];  // "Pelkora - "
extern const char TitleDaysLeft[];
extern const char TitleDaysSuffix[];
extern const char TitleEnded[];
extern const char ThreadsLabel[];
extern const char DelayLabel[];
extern const char ThreadsDefault[];
extern const char DelayDefault[];
extern const char ViewButton[];
extern const char SaveButton[];
extern const char CloseButton[];
extern const char MessageCheck[];
extern const char OpenCheck[];
extern const char SoundCheck[];
extern const char SoundButton[];
extern const char ListName[];  // 超级列表框1 as assistive technology names it
extern const char Mp3FilterName[];
extern const char Mp3FilterPattern[];
extern const char AllFilesName[];
extern const char AllFilesPattern[];
extern const char StatusPart1[];
extern const char TooltipThreads[];
extern const char TooltipDelay[];
extern const char TooltipMessage[];
extern const char TooltipSound[];
extern const char TooltipOpen[];
extern const char TooltipStart[];
extern const char TooltipSave[];
extern const char TooltipView[];
extern const char TooltipClose[];
extern const char TooltipSoundButton[];
extern const char TooltipSoundFile[];
extern const char TooltipStatistics[];

// Why a poll failed (the indicator at the right end of the status bar).
extern const char CauseNoAddress[];
extern const char CauseRefused[];
extern const char CauseNoConnection[];
extern const char CauseHostNotFound[];
extern const char CauseTimedOut[];
extern const char CauseStatus[];  // followed by the HTTP status
extern const char CauseTooLong[];
extern const char CauseDropped[];
extern const char CauseBadAddress[];
extern const char CauseCertificate[];
extern const char CauseCertificateIssuer[];
extern const char CauseCertificateExpired[];
extern const char CauseSecureConnection[];
extern const char CauseProxyNotFound[];
extern const char CauseProxyRefused[];
extern const char CauseProxyNoConnection[];
extern const char CauseProxyPassword[];
extern const char CauseProxyTunnel[];  // followed by the proxy's status
extern const char CauseUndecodable[];
extern const char CauseHeaderTooLong[];
// Followed by the scheme and host the reply came from: moved there for good,
// or sent there for now.
extern const char CauseMoved[];
extern const char CauseRedirected[];
extern const char CauseOther[];
// A program start that failed.
extern const char OpenBrowserFailed[];
extern const char OpenEditorFailed[];
extern const char OpenProgramFailed[];     // + program +
extern const char OpenProgramFailedEnd[];  // ...
extern const char OpenerNotStarted[];      // + opener's name
extern const char OpenerExitCode[];        // opener's name + ... + code
extern const char OpenerCrashed[];         // opener's name + ...
extern const char OpenerNoHandler[];

// After the part of a list cell that is shown, when the rest is not.
extern const char CutMark[];  // "…"
// The tray icon's menu.
extern const char TrayShowWindow[];
// The command line.
extern const char ArgEventBase[];  // "--event-base"
extern const char ArgHelp[];
extern const char ArgHelpShort[];
extern const char ArgVersion[];
extern const char ArgSeeHelp[];
extern const char ArgEventBaseMissing[];
extern const char ArgEventBaseTwice[];
extern const char ArgUnknownPrefix[];
extern const char ArgUnknownSuffix[];
extern const char ArgBadAddressPrefix[];
extern const char ArgBadAddressSuffix[];
extern const char HelpUsage[];
extern const char HelpEventBase[];
extern const char HelpEnd[];
extern const char HelpRecordFile[];  // where 地址记录.txt lives, as in the manual page
extern const char VersionPrefix[];   // "pelkora "

}  // namespace texts
}  // namespace pelkora
