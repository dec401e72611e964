/*
 * Looks up an interface text by number. The loaded language's string comes first; the built-in
 * Chinese table answers when that string is absent or empty. The table is a small vector searched
 * from the front. Its entries run in ascending id order, and they must stay that way because
 * BuiltInInterfaceTexts promises callers number order.
 */
#include "ui/interface_text.h"

#include <algorithm>
#include <optional>

#include "skin/archive/skin_resources.h"

namespace {

// The texts as the installer showed them before any language was loaded.
const std::vector<std::pair<int, std::wstring_view>> kBuiltInTexts = {
    {text_id::kTipCaption, L"温馨提示"},
    {text_id::kProductRunning, L"安装程序检测到Vaelquist\r\n正在运行，请退出程序后再安装"},
    {text_id::kInvalidPath, L"无效路径"},
    {text_id::kPoorNetwork, L"当前网络环境较差，请在网络通畅时进行安装"},
    {text_id::kLowDiskSpace, L"磁盘空间不足，请至少保留1GB可用空间后再安装"},
    {text_id::kInstallFailed, L"安装失败"},
    {text_id::kEarlierVersionRemoved, L"\r\n原有版本已被卸载，Vaelquist目前未安装在此电脑上"},
    {text_id::kInstallerMessageCaption, L"消息"},
    {text_id::kUntrustedCertificate, L"无法验证下载服务器 %ls 的证书"},
    {text_id::kNoTrustedCertificates, L"系统中没有受信任的证书，无法验证下载服务器 %ls"},
    {text_id::kProgressPleaseWait, L"正在安装中:%d%%，请稍候..."},
    {text_id::kProgressPleaseBePatient, L"正在安装中:%d%%，请耐心等待..."},
    {text_id::kProgressReset, L"正在安装中:0%，请稍候..."},
    {text_id::kFolderChooserTitle, L"选择一个文件夹"},
    {text_id::kProgressSizeOfTotal, L"已下载 %ls MB，共 %ls MB"},
    {text_id::kProgressSizeReceived, L"已下载 %ls MB"},
    {text_id::kProgressSpeed, L"%ls MB/秒"},
    {text_id::kProgressMinutesLeft, L"剩余约 %d 分钟"},
    {text_id::kProgressSecondsLeft, L"剩余约 %d 秒"},
    {text_id::kProgressInstalling, L"正在安装..."},
    {text_id::kSignatureMissing, L"安装包缺少发布者签名，已停止安装"},
    {text_id::kSignatureUnknownKey, L"安装包由未知密钥（%ls）签名，已停止安装"},
    {text_id::kSignatureMismatch, L"安装包与其签名不符，可能已被篡改，已停止安装"},
    {text_id::kSignatureMalformed, L"安装包的签名文件格式有误，已停止安装"},
};

}  // namespace

std::wstring InterfaceText(int id) {
  // An item of language.json without this language's text registers an empty one.
  if (std::optional<std::wstring> text = SkinUI::GetLanguageString(id); text && !text->empty())
    return *text;
  // A linear scan where the first entry with a matching id wins. For example, id 104 finds the
  // disk-space text, while id 99 matches nothing and reaches the end.
  const auto found = std::find_if(kBuiltInTexts.begin(), kBuiltInTexts.end(),
                                  [id](const auto& entry) { return entry.first == id; });
  // A number found in neither source gives an empty string rather than a placeholder, so a caller
  // that formats it gets empty output.
  return found != kBuiltInTexts.end() ? std::wstring(found->second) : std::wstring();
}

// Hands out the static table itself, so the reference stays valid for the whole run; callers see
// exactly the entries and order written above.
const std::vector<std::pair<int, std::wstring_view>>& BuiltInInterfaceTexts() {
  return kBuiltInTexts;
}
