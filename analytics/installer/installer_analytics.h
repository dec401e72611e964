// The installer's reports to the analytics collector. Every call does nothing while
// analytics is switched off or no tracker exists; none of them throws.
#pragma once

#include <map>
#include <string>

// Extra values of a report; only "AB", the A/B test group, is read.
using InstallerExtras = std::map<std::wstring, std::wstring>;

void initInstallerAnalytics();
void trackInstallerTask(const std::wstring& name, float elapsedSeconds, const std::wstring& reason,
                        InstallerExtras extras);
void trackInstallerClick(const std::wstring& name, InstallerExtras extras);
void trackInstallerView(InstallerExtras extras);
void trackInstallerCrash();
void shutdownInstallerAnalytics();
