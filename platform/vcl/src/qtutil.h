// Qt helpers of the layer's widgets.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "vcl/graphics.h"

namespace vcl::detail {

inline QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
inline std::string ss(const QString& s) { return s.toUtf8().toStdString(); }
// A face of the original system mapped to an installed one, sized in pixels
// at 96 dpi so that metrics do not depend on the screen.
QFont qfont_of(const TFont& f);
QColor qcolor_of(TColor c);
// "&Datei" -> "&Datei" (Qt uses the same mnemonic mark); "&&" stays.
inline QString mnemonic(const std::string& s) { return qs(s); }
// The caption without its mnemonic marks ("&Speichern" -> "Speichern").
QString plain_caption(const std::string& s);

}  // namespace vcl::detail
