/*
 * Sets up the program's look: resources are registered once, the icon reads its sizes from them,
 * window font names get fallback families, and one shared proxy style draws password characters as
 * stars.
 */
#include "Appearance.h"

#include <QApplication>
#include <QFont>
#include <QProxyStyle>

void LoadResources()
{
    // The static initialiser runs only on the first call, so later calls do not register the
    // resources again.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(velmora);
        return true;
    }();
    (void)loaded;
}

QIcon ProgramIcon()
{
    LoadResources();
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/velmora-%1.png").arg(size), QSize(size, size));
    return icon;
}

void RegisterFontSubstitutes()
{
    const QStringList fallbacks{QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("WenQuanYi Micro Hei")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), fallbacks);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), fallbacks);
}

namespace {

class TStarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

QStyle* StarPasswordStyle()
{
    static QStyle* style = [] {
        auto* made = new TStarPasswordStyle;
        // Owned by the application, so the single shared style lives until the application goes.
        made->setParent(qApp);
        return made;
    }();
    return style;
}
