#include "core/texts.h"

namespace pelkora {

const char NoRecordText[] = "没有记录";
const char PollPath[] = "/act/2006/pt/act_getpic.php?id=";
const char PicturePath[] = "/act/2006/pt/act_enter.php";
const char EventEnd[] = "2006年2月12日0时0分0秒";
const char* const DateTimeUnits[6] = {"年", "月", "日", "时", "分", "秒"};

namespace texts {

const char NumberHeader[] = "编号";
const char AddressHeader[] = "拼图地址";
const char TimeHeader[] = "收集时间";

const char IdKey[] = "&id=";
const char ParamSeparator[] = "&";

const char ReadFailed[] = "读取失败！";
const char FailStreakPrefix[] = "已经连续";
const char FailStreakSuffix[] = "次读取失败！";
const char FoundPrefix[] = "找到第";
const char FoundNewSuffix[] = "号新图片：";
const char FoundKnownSuffix[] = "号图片：";
const char NewPieceBoxPrefix[] = "找到第 ";
const char NewPieceBoxMiddle[] = " 号新图片：";
const char NewPieceBoxQuestion[] = "是否现在打开？";
const char NewPieceBoxTitle[] = "找到新碎片！";
const char AllCollected[] = "所有拼图收集完成！";
const char CollectionEnded[] = "拼图收集结束。";
const char BrowserProgram[] = "IEXPLORE.EXE";
const char DefaultSoundFile[] = "canyon.mp3";
const char CrLf[] = "\r\n";

const char CaptionIdle[] = "开始刷图";
const char CaptionRunning[] = "停止刷图";
const char CaptionComplete[] = "完　成";
const char RunStarting[] = "开始收集拼图……";
const char RunStopping[] = "已停止读取，正在自动保存结果……";

const char StatsPrefix[] = "本次收集耗时";
const char StatsReads[] = "，共读取";
const char StatsFailures[] = "次，读取失败";
const char StatsPictures[] = "次，成功收集图片";
const char StatsNew[] = "张，其中新图片有";
const char StatsEnd[] = "张。";
const char Hours[] = "小时";
const char Minutes[] = "分";
const char Seconds[] = "秒";

const char RecordFileName[] = "地址记录.txt";
const char RecordSeparator[] = "、";
const char FilePrefix[] = "文件：“";
const char LoadPrefix[] = "自动载入地址记录：“";
const char ViewPrefix[] = "打开文件：“";
const char SavedSuffix[] = "”保存完毕！";
const char SaveFailedSuffix[] = "”记录失败！";
const char LoadedSuffix[] = "”成功";
const char OpenFailedSuffix[] = "”打开失败！";
const char ViewFailedSuffix[] = "”失败";
const char CloseSaveFailed[] = "自动保存纪录失败，是否强制关闭？";
const char ErrorTitle[] = "错误";
const char ForeignFormNote[] = "（格式不符，保存前将保留原文件）";
const char KeptOnSaveNote[] = "（保存前将保留原文件）";
const char KeptPrefix[] = "原文件已保留为：“";
const char KeptSuffix[] = "”";
const char AlreadyRunning[] = "本程序已在此目录中运行，不能再次启动。";
const char EditorProgram[] = "notepad.exe";

const char SortDone[] = "排序完成";
const char SortNotReport[] = "该超级列表框不是报表类型";
const char SortBadColumn[] = "错误的列索引";
const char SortBadType[] = "排序类型不对";

const char TitlePrefix[] = "Pelkora - ";
const char TitleDaysLeft[] = "Pelkora - 本活动还剩 ";
const char TitleDaysSuffix[] = " 天结束 - ";
const char TitleEnded[] = "Pelkora - 本活动已经结束 - ";
const char ThreadsLabel[] = "线程数量：";
const char DelayLabel[] = "延时（秒）：";
const char ThreadsDefault[] = "2";
const char DelayDefault[] = "4";
const char ViewButton[] = "查看纪录";
const char SaveButton[] = "保存纪录";
const char CloseButton[] = "关闭程序";
const char MessageCheck[] = "信息提示";
const char OpenCheck[] = "自动打开";
const char SoundCheck[] = "声音提示";
const char SoundButton[] = "声音文件";
const char ListName[] = "拼图列表";
const char Mp3FilterName[] = "Mp3文件（*.mp3）";
const char Mp3FilterPattern[] = "*.mp3";
const char AllFilesName[] = "所有文件";
const char AllFilesPattern[] = "*.*";
const char StatusPart1[] = "拼图收集助手";
const char TooltipThreads[] = "同时读取拼图的线程数量，数字过大容易被封IP，推荐为：2～3线程";
const char TooltipDelay[] = "每次读取拼图的时间间隔，数字过小容易被封IP，推荐为：4秒";
const char TooltipMessage[] = "如果被选中，当找到新的拼图时，将自动弹出提示信息。";
const char TooltipSound[] = "如果被选中，当找到新的拼图时，将自动播放mp3音乐进行提示。";
const char TooltipOpen[] = "如果被选中，当找到新的拼图时，将自动用浏览器打开该图片。";
const char TooltipStart[] = "开始自动刷图。";
const char TooltipSave[] = "将读取到的图片地址保存到文本文件。";
const char TooltipView[] = "用计事本查看以前保存的地址记录。";
const char TooltipClose[] = "保存所有图片地址后，关闭程序。";
const char TooltipSoundButton[] = "选择进行声音时所播放的MP3文件。";
const char TooltipSoundFile[] = "进行声音时将播放这首MP3音乐。";
const char TooltipStatistics[] = "统计信息";

const char CauseNoAddress[] = "回复中没有拼图地址";
const char CauseRefused[] = "无法连接服务器：连接被拒绝";
const char CauseNoConnection[] = "无法连接服务器";
const char CauseHostNotFound[] = "无法连接服务器：找不到服务器";
const char CauseTimedOut[] = "服务器无响应（超时）";
const char CauseStatus[] = "服务器错误：";
const char CauseTooLong[] = "服务器回复过长";
const char CauseDropped[] = "连接中断：服务器未回复完整";
const char CauseBadAddress[] = "服务器地址或转向无效";
const char CauseCertificate[] = "服务器证书不受信任";
const char CauseCertificateIssuer[] = "服务器证书不受信任：颁发机构未知";
const char CauseCertificateExpired[] = "服务器证书不受信任：已过期或尚未生效";
const char CauseSecureConnection[] = "无法建立安全连接";
const char CauseProxyNotFound[] = "无法连接代理服务器：找不到代理服务器";
const char CauseProxyRefused[] = "无法连接代理服务器：连接被拒绝";
const char CauseProxyNoConnection[] = "无法连接代理服务器";
const char CauseProxyPassword[] = "代理服务器要求密码（407）";
const char CauseProxyTunnel[] = "代理服务器拒绝转发：";
const char CauseUndecodable[] = "服务器回复无法解码";
const char CauseHeaderTooLong[] = "服务器回复的头部过长";
const char CauseMoved[] = "回复中没有拼图地址：服务器已迁移到";
const char CauseRedirected[] = "回复中没有拼图地址：服务器转到了";
const char CauseOther[] = "网络错误";
const char OpenBrowserFailed[] = "无法打开浏览器：";
const char OpenEditorFailed[] = "无法打开记事本：";
const char OpenProgramFailed[] = "无法启动";
const char OpenProgramFailedEnd[] = "：";
const char OpenerNotStarted[] = "找不到程序";
const char OpenerExitCode[] = "出错，返回代码";
const char OpenerCrashed[] = "异常结束";
const char OpenerNoHandler[] = "系统没有可用的程序";

const char CutMark[] = "…";
const char TrayShowWindow[] = "显示窗口";
const char ArgEventBase[] = "--event-base";
const char ArgHelp[] = "--help";
const char ArgHelpShort[] = "-h";
const char ArgVersion[] = "--version";
const char ArgSeeHelp[] = "\n用 pelkora --help 查看用法。";
const char ArgEventBaseMissing[] = "“--event-base”后面缺少事件服务器的地址。";
const char ArgEventBaseTwice[] = "“--event-base”只能给出一次。";
const char ArgUnknownPrefix[] = "无法识别的命令行参数：“";
const char ArgUnknownSuffix[] = "”。";
const char ArgBadAddressPrefix[] = "事件服务器地址“";
const char ArgBadAddressSuffix[] =
    "”无效。\n地址应以 http:// 或 https:// 开头，后面是主机名（可带端口，"
    "如 http://127.0.0.1:8006），末尾不带斜杠，也不带路径。";
const char HelpUsage[] =
    "用法：pelkora [--event-base 地址]\n"
    "\n";
const char HelpEventBase[] =
    "  --event-base 地址  轮询这个事件服务器：http:// 或 https:// 加主机名，\n"
    "                     可带端口，末尾不带斜杠。默认：";
const char HelpEnd[] =
    "\n"
    "  --help             显示本帮助后退出\n"
    "  --version          显示版本后退出\n";
#ifdef _WIN32
const char HelpRecordFile[] =
    "\n"
    "地址记录保存在程序所在目录的“地址记录.txt”中；该目录不可写时，\n"
    "保存在 %APPDATA%\\Pelkora 中。\n";
#else
const char HelpRecordFile[] =
    "\n"
    "地址记录保存在程序所在目录的“地址记录.txt”中；该目录不可写时（如安装后），\n"
    "保存在 $XDG_DATA_HOME/pelkora（默认 ~/.local/share/pelkora）中。\n";
#endif
const char VersionPrefix[] = "pelkora ";

}  // namespace texts
}  // namespace pelkora
