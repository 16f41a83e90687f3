#pragma once
// The maker's web pages opened from the Help menu. The site's host lives here only.
#include <QString>
#include <QUrl>

namespace vemora {

inline constexpr const char* vemora_site = "https://www.vemora.example";

inline QUrl user_guide_url() { return QUrl(QString(vemora_site) + "/userguide-ostra-band/"); }
inline QUrl downloads_url() { return QUrl(QString(vemora_site) + "/downloads/"); }

}  // namespace vemora
