// The installer's reports to the analytics collector. Every report does nothing while
// analytics is switched off or no tracker exists; none of these calls throws.
//
// initInstallerAnalytics creates the process-wide tracker from the options start-up built
// (the collector is "AnalyticsServerUrl" of the configuration file); shutdownInstallerAnalytics
// releases it, which uploads what is still queued and keeps what cannot be uploaded for the next
// run. Task, click and view reports wait in the queue; the crash report is uploaded at once.
#pragma once

#include <map>
#include <string>

#include "analytics/installer/analytics_options.h"

// Extra values of a report; only "AB", the A/B test group, is read.
using InstallerExtras = std::map<std::wstring, std::wstring>;

void initInstallerAnalytics(const AnalyticsOptions& options);
// Switches the reports on or off after initInstallerAnalytics (the command line is read
// after the tracker was made); switched off, a made tracker stays until shutdown.
void setInstallerAnalyticsEnabled(bool enabled);
void trackInstallerTask(const std::wstring& name, float elapsedSeconds, const std::wstring& reason,
                        InstallerExtras extras);
void trackInstallerClick(const std::wstring& name, InstallerExtras extras);
void trackInstallerView(InstallerExtras extras);
void trackInstallerCrash();
void shutdownInstallerAnalytics();
