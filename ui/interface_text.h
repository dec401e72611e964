// The texts the installer's code shows (dialog texts and captions, progress texts, the
// folder chooser's title), read by number from the loaded interface language. The numbers
// are those of the interface text table (assets/skin-texts/texts.tsv), which the skins'
// "%{N}" tokens use too.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace text_id {
inline constexpr int kTipCaption = 100;
inline constexpr int kProductRunning = 101;
inline constexpr int kInvalidPath = 102;
inline constexpr int kPoorNetwork = 103;
inline constexpr int kLowDiskSpace = 104;
inline constexpr int kInstallFailed = 105;
inline constexpr int kEarlierVersionRemoved = 106;
inline constexpr int kInstallerMessageCaption = 107;
inline constexpr int kUntrustedCertificate = 108;     // "%ls": the server's host name
inline constexpr int kNoTrustedCertificates = 109;    // "%ls": the server's host name
inline constexpr int kProgressPleaseWait = 110;       // "%d": the percentage
inline constexpr int kProgressPleaseBePatient = 111;  // "%d": the percentage
inline constexpr int kProgressReset = 112;
inline constexpr int kFolderChooserTitle = 113;
inline constexpr int kProgressSizeOfTotal = 114;   // "%ls" twice: megabytes received, total
inline constexpr int kProgressSizeReceived = 115;  // "%ls": megabytes received
inline constexpr int kProgressSpeed = 116;         // "%ls": megabytes per second
inline constexpr int kProgressMinutesLeft = 117;   // "%d": whole minutes
inline constexpr int kProgressSecondsLeft = 118;   // "%d": seconds
inline constexpr int kProgressInstalling = 119;
inline constexpr int kSignatureMissing = 120;
inline constexpr int kSignatureUnknownKey = 121;  // "%ls": the key id
inline constexpr int kSignatureMismatch = 122;
inline constexpr int kSignatureMalformed = 123;
}  // namespace text_id

// The loaded language's text `id`; the built-in (Chinese) text when no language is loaded
// or the loaded one has none or an empty one for it; empty for a number that has neither.
std::wstring InterfaceText(int id);

// The built-in texts by number, in number order.
const std::vector<std::pair<int, std::wstring_view>>& BuiltInInterfaceTexts();
