/*
 * Runs the tracker. init checks the configuration, finds the tracker files beside the running
 * module, loads the stored identity, starts the core Sdk and registers the super properties that
 * every later event carries. Each track method builds a PropertiesNode, adds the context
 * properties of its event type and hands the record to the core, then tells sender_ either to
 * defer the upload or to send now. Activity, launch and payment also write user-profile properties
 * through the ProfileUserProperty functions. init must run first, because os_, the registered
 * properties and the started core all come from it; identity_ is saved after init, after a login,
 * after a successful payment and in the destructor.
 */
#include "analytics/tracker/kt_tracker_impl.h"

#include <chrono>
#include <utility>

#include "analytics/core/sdk.h"
#include "analytics/tracker/event_properties.h"
#include "analytics/tracker/kt_exception.h"
#include "analytics/tracker/native_user_tracker.h"
#include "platform/module_path.h"
#include "platform/os_info.h"
#include "platform/paths.h"
#include "platform/screen.h"

namespace keltori::tracking {

namespace {

using analytics_core::Sdk;

// Fixed values of this tracker.
constexpr char kAppPlatform[] = "Windows";
constexpr char kTrackType[] = "Client";
constexpr char kSdkVersion[] = "3.3.8";
constexpr char kSdkName[] = "WindowsCPP";
constexpr char kInstallSource[] = "android_id=123##imei=1234##mac=123";
// Key set to true on the activity event and on a login that carries a user id.
constexpr char kFirstTime[] = "$is_first_time";

// Wall-clock time in milliseconds since the system clock's epoch; the profile date-times below are
// stamped with it.
int64_t NowMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Adds the string only when it is non-empty, so an unset optional field is left out of the event
// instead of being sent as an empty string.
void SetIfSet(analytics_core::PropertiesNode& node, const std::string& key,
              const std::string& value) {
  if (!value.empty())
    node.SetString(key, value);
}

}  // namespace

// Until init runs, the sender is built with false and the identity with an empty path; init
// replaces both.
KtTrackerImpl::KtTrackerImpl(TrackerConfig config)
    : config_(std::move(config)), identity_(""), sender_(std::make_shared<TrackerSender>(false)) {}

// Saves the identity before the final send. The core is shut down only when Sdk::Init succeeded,
// so a tracker whose init threw never calls Sdk::Shutdown.
KtTrackerImpl::~KtTrackerImpl() {
  identity_.Save();
  sender_->sendFinal();
  if (coreStarted_)
    Sdk::Shutdown();
}

void KtTrackerImpl::init() {
  checkConfig();
  // Uploading is enabled only when a server URL is configured; this sender replaces the one made
  // in the constructor.
  sender_ = std::make_shared<TrackerSender>(!config_.serverUrl.empty());

  // Files are looked up in the folder of the running module, keyed by appName, and the identity is
  // then bound to the configuration file found there.
  files_ = FindTrackerFiles(platform::FolderOf(platform::ModuleFilePath()), config_.appName);
  identity_ = TrackerIdentity(files_.configFile);
  // Stored once, below, with the application's details.
  identity_.Load();
  // Runs before Sdk::Init, which is started with the sending id and login state the identity holds
  // at that point.
  identity_.ResetForCollector(config_.serverUrl);
  if (config_.logPath.empty())
    config_.logPath = DefaultLogPath(files_, config_.appName);
  logger_ = std::make_unique<NativeTrackLogger>(config_.logPath);

  // logger_ already exists here, so a failure below can still be logged by the wrapper. The
  // identity is saved before the throw, and coreStarted_ stays false.
  if (!Sdk::Init(files_.dataFolder, config_.serverUrl, identity_.sendingId(),
                 identity_.loggedIn())) {
    identity_.Save();
    KT_THROW("init", "analytics_core::Sdk::Init is failed");
  }
  coreStarted_ = true;
  // os_ must be filled before registerSuperProperties, which reads it; the activity event and the
  // visit profile reuse it.
  os_ = DescribeOs();
  registerSuperProperties();
  identity_.Save({config_.appStore, config_.appName, config_.appVersion});
}

// Throws on the first empty field, checked in the order appName, appVersion, appStore; an empty
// name and an empty store report only appName.
void KtTrackerImpl::checkConfig() const {
  if (config_.appName.empty())
    KT_THROW("init", "appName is empty");
  if (config_.appVersion.empty())
    KT_THROW("init", "appVersion is empty");
  if (config_.appStore.empty())
    KT_THROW("init", "appStore is empty");
}

// Registered once at init, so values read here, the screen size included, stay fixed for every
// later event. kt_dlapp_* and kt_user_id are added only when set, and the locale is registered
// last as a separate group.
void KtTrackerImpl::registerSuperProperties() {
  PropertiesNode properties;
  properties.SetString("kt_app_id", config_.appName);
  properties.SetString("$app_version", config_.appVersion);
  properties.SetString("$app_id", config_.appName);
  properties.SetString("kt_app_store", config_.appStore);
  properties.SetString("kt_edition", toString(config_.edition));
  SetIfSet(properties, "kt_dlapp_id", config_.dlAppId);
  SetIfSet(properties, "kt_dlapp_version", config_.dlAppVersion);
  properties.SetString("kt_app_platform", kAppPlatform);
  properties.SetString("kt_track_type", kTrackType);
  properties.SetString("kt_sdk_version", kSdkVersion);
  properties.SetString("kt_sdk", kSdkName);
  properties.SetString("$os", os_.os);
  properties.SetString("$os_version", os_.osVersion);
  platform::ScreenSize screen = platform::PrimaryScreenSize();
  properties.SetNumber("$screen_height", static_cast<int32_t>(screen.height));
  properties.SetNumber("$screen_width", static_cast<int32_t>(screen.width));
  SetIfSet(properties, "kt_user_id", identity_.userId());
  Sdk::RegisterSuperProperties(properties);
  registerLocale();
}

// Turns locale_ into three texts and registers them. It runs at init and again from setLocale, so
// events after the change carry the new locale.
void KtTrackerImpl::registerLocale() {
  LocaleTexts texts = DescribeLocale(locale_);
  PropertiesNode properties;
  properties.SetString("kt_l10n_locale", texts.locale);
  properties.SetString("kt_l10n_language", texts.language);
  properties.SetString("kt_l10n_country", texts.country);
  Sdk::RegisterSuperProperties(properties);
}

// The sender is told to defer only when Sdk::Track reports success.
void KtTrackerImpl::trackDeferred(const char* eventName, PropertiesNode properties,
                                  const KtContextProperties& context, KtEventType type) {
  AddContextProperties(properties, context, type);
  if (Sdk::Track(eventName, properties))
    sender_->defer();
}

// Asks the sender to send now whether or not Sdk::Track accepted the record.
void KtTrackerImpl::trackImmediate(const char* eventName, PropertiesNode properties,
                                   const KtContextProperties& context, KtEventType type) {
  AddContextProperties(properties, context, type);
  Sdk::Track(eventName, properties);
  sender_->sendNow();
}

// Recorded through Sdk::TrackInstallation rather than Sdk::Track and flagged as first-time. App
// fields are added only when set, and the OS fields come from os_. It then sends at once and
// writes the full visit profile.
void KtTrackerImpl::trackActivity(const KtContextProperties& context) {
  PropertiesNode properties;
  AddContextProperties(properties, context, KtEventType::Activity);
  SetIfSet(properties, "kt_app_store", config_.appStore);
  SetIfSet(properties, "kt_app_id", config_.appName);
  SetIfSet(properties, "$app_id", config_.appName);
  SetIfSet(properties, "$app_version", config_.appVersion);
  properties.SetString("$ios_install_source", kInstallSource);
  SetIfSet(properties, "$user_agent", UserAgentText(os_, platform::Is64BitBuild()));
  properties.SetBool(kFirstTime, true);
  properties.SetString("$os", os_.os);
  properties.SetString("$os_version", os_.osVersion);
  Sdk::TrackInstallation("KtEventActivity", properties);
  sender_->sendNow();
  updateVisitProfile(true);
}

// Sends the launch event at once; the visit times go to the profile only when the identity already
// holds a user id.
void KtTrackerImpl::trackLaunch(const KtContextProperties& context) {
  trackImmediate("KtEventLaunch", PropertiesNode(), context, KtEventType::PaLaunchPal);
  if (!identity_.userId().empty())
    updateVisitProfile(false);
}

// With an empty user.id, only type, result and reason go out as an ordinary immediate event.
// Otherwise the event also carries the id twice and the first-time flag, and the identity is
// updated and saved.
void KtTrackerImpl::trackLogin(const KtUser& user, bool success, const std::string& reason,
                               const KtContextProperties& context) {
  PropertiesNode properties;
  if (!user.id.empty()) {
    properties.SetString("kt_user_id", user.id);
    properties.SetString("kt_login_id", user.id);
  }
  properties.SetString("kt_type", toString(user.type));
  properties.SetString("kt_result", success ? "Success" : "Fail");
  SetIfSet(properties, "kt_reason", reason);
  if (user.id.empty()) {
    trackImmediate("KtEventLogin", std::move(properties), context, KtEventType::Login);
    return;
  }
  properties.SetBool(kFirstTime, true);
  AddContextProperties(properties, context, KtEventType::Login);
  Sdk::Track("KtEventLogin", properties);
  identity_.setVipLevel(user.vipLevel);
  // Core login, identity login and the kt_user_id super property happen only when the identity is
  // not logged in or has no user id; an identity already logged in with an id keeps it, whatever
  // user.id is.
  if (!identity_.loggedIn() || identity_.userId().empty()) {
    Sdk::Login(user.id);
    identity_.LogIn(user.id);
    PropertiesNode userId;
    userId.SetString("kt_user_id", user.id);
    Sdk::RegisterSuperProperties(userId);
  }
  identity_.Save();
  sender_->sendNow();
}

// Click, view, cashier, share, task, file, order and notification events take the deferred path,
// each with properties from the builder named after the event.
void KtTrackerImpl::trackClick(const KtEventClick& event, const KtContextProperties& context) {
  trackDeferred("KtEventClick", ClickProperties(event), context, KtEventType::Click);
}

void KtTrackerImpl::trackView(const KtEventView& event, const KtContextProperties& context) {
  trackDeferred("KtEventView", ViewProperties(event), context, KtEventType::View);
}

void KtTrackerImpl::trackCashier(const KtEventCashier& event, const KtContextProperties& context) {
  trackDeferred("KtEventCashier", CashierProperties(event), context, KtEventType::Cashier);
}

void KtTrackerImpl::trackShare(const KtEventShare& event, const KtContextProperties& context) {
  trackDeferred("KtEventShare", ShareProperties(event), context, KtEventType::Share);
}

void KtTrackerImpl::trackTask(const KtEventTask& event, const KtContextProperties& context) {
  trackDeferred("KtEventTask", TaskProperties(event), context, KtEventType::Task);
}

void KtTrackerImpl::trackFile(const KtEventFile& event, const KtContextProperties& context) {
  trackDeferred("KtEventFile", FileProperties(event), context, KtEventType::File);
}

void KtTrackerImpl::trackOrder(const KtEventOrder& event, const KtContextProperties& context) {
  trackDeferred("KtEventOrder", OrderProperties(event), context, KtEventType::Order);
}

// A successful payment raises the stored vip level to 1 and saves it. The paid profile is updated
// with event.paidAmount for every result, failures included.
void KtTrackerImpl::trackPayment(const KtEventPayment& event, const KtContextProperties& context) {
  trackImmediate("KtEventPayment", PaymentProperties(event), context, KtEventType::Payment);
  if (event.result == KtResult::Success) {
    identity_.setVipLevel(1);
    identity_.Save();
  }
  updatePaidProfile(event.paidAmount);
}

void KtTrackerImpl::trackUninstall(const std::string& reason, const KtContextProperties& context) {
  PropertiesNode properties;
  properties.SetString("kt_uninstall_reason", reason);
  trackImmediate("KtEventUninstall", std::move(properties), context, KtEventType::Uninstall);
}

// Carries only the reason, with no context properties, and uses the sender's before-exit send
// instead of sendNow.
void KtTrackerImpl::trackCrash(const std::string& reason) {
  PropertiesNode properties;
  properties.SetString("app_crashed_reason", reason);
  Sdk::Track("AppCrashed", properties);
  sender_->sendBeforeExit();
}

void KtTrackerImpl::trackUpdate(const KtEventUpdate& event, const KtContextProperties& context) {
  trackImmediate("KtEventUpdate", UpdateProperties(event), context, KtEventType::Update);
}

void KtTrackerImpl::trackAppOpenNotification(const KtEventAppOpenNotification* event,
                                             const KtContextProperties& context) {
  trackDeferred("AppOpenNotification", AppOpenNotificationProperties(event), context,
                KtEventType::AppOpenNotification);
}

void KtTrackerImpl::setLocale(const std::string& locale) {
  locale_ = locale;
  registerLocale();
}

std::string KtTrackerImpl::getPrimaryDistinctId() {
  return identity_.primaryDistinctId();
}

// One timestamp serves all three dates. The catalogue makes the two first-visit keys set-once, so
// only the first visit sticks, while kt_last_visit_date is overwritten each time; full adds the
// OS, store and app fields. Each call's result goes to countPending.
void KtTrackerImpl::updateVisitProfile(bool full) {
  const int64_t now = NowMilliseconds();
  sender_->countPending(ProfileUserPropertyDateTime("$first_visit_time", now));
  sender_->countPending(ProfileUserPropertyDateTime("kt_first_visit_date", now));
  sender_->countPending(ProfileUserPropertyDateTime("kt_last_visit_date", now));
  if (full) {
    sender_->countPending(ProfileUserPropertyString("kt_os", os_.os));
    sender_->countPending(ProfileUserPropertyString("kt_os_version", os_.osVersion));
    sender_->countPending(ProfileUserPropertyString("kt_app_store", config_.appStore));
    sender_->countPending(ProfileUserPropertyString("kt_app_platform", kAppPlatform));
    sender_->countPending(ProfileUserPropertyString("kt_last_app_id", config_.appName));
    sender_->countPending(ProfileUserPropertyString("kt_last_app_version", config_.appVersion));
    sender_->countPending(ProfileUserPropertyString("$ios_install_source", kInstallSource));
  }
}

// kt_paid_count and kt_consumption are increments, so a payment of 9.5 adds 1 and 9.5.
// kt_first_paid_date is set once and kt_last_paid_date is overwritten, both with the same
// timestamp.
void KtTrackerImpl::updatePaidProfile(float paidAmount) {
  const int64_t now = NowMilliseconds();
  sender_->countPending(ProfileUserPropertyNumber("kt_paid_count", int32_t{1}));
  sender_->countPending(
      ProfileUserPropertyNumber("kt_consumption", static_cast<double>(paidAmount)));
  sender_->countPending(ProfileUserPropertyDateTime("kt_first_paid_date", now));
  sender_->countPending(ProfileUserPropertyDateTime("kt_last_paid_date", now));
}

}  // namespace keltori::tracking
