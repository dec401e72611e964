#include "analytics/installer/installer_analytics.h"

// This build has no tracker: initialisation creates none, so every report finds none and
// has no effect, and shutdown has nothing to release.

void initInstallerAnalytics() {}

void trackInstallerTask(const std::wstring&, float, const std::wstring&, InstallerExtras) {}

void trackInstallerClick(const std::wstring&, InstallerExtras) {}

void trackInstallerView(InstallerExtras) {}

void trackInstallerCrash() {}

void shutdownInstallerAnalytics() {}
