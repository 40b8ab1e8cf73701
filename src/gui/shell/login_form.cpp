#include "login_form.h"

#include "core/common/prompt.h"
#include "core/data/data_module.h"
#include "core/shell/login.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace veldrin::gui {

namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 340;
constexpr int kCorner = 110; // the corner ellipse is 220 x 220

QPainterPath outline(const QRect &r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(r), kCorner, kCorner);
    return path;
}

// The moving picture of the login window: a letter flying across, one frame
// every 50 ms.
class MailAnimation : public QWidget {
public:
    explicit MailAnimation(QWidget *parent) : QWidget(parent)
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            m_frame = (m_frame + 1) % 120;
            update();
        });
        timer->start(50);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = m_frame / 120.0;
        const double x = -60 + t * (width() + 120);
        const double y = height() * 0.55 - std::sin(t * 3.14159) * height() * 0.3;
        // Trail
        p.setPen(QPen(QColor(0, 130, 63, 90), 2, Qt::DashLine));
        p.drawLine(QPointF(x - 70, y + 16), QPointF(x - 8, y + 12));
        // Envelope
        const QRectF env(x, y, 52, 34);
        p.setPen(QPen(QColor(0, 100, 50), 2));
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(env);
        p.drawLine(env.topLeft(), QPointF(env.center().x(), env.center().y() + 3));
        p.drawLine(env.topRight(), QPointF(env.center().x(), env.center().y() + 3));
        p.setBrush(QColor(200, 30, 40));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(env.right() - 12, env.top() + 4, 8, 9));
    }

private:
    int m_frame = 0;
};

} // namespace

LoginForm::LoginForm(Dm &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Veldrin103"));
    setFixedSize(kWidth, kHeight);
    setMask(QRegion(outline(rect()).toFillPolygon().toPolygon()));

    auto *caption = new QLabel(QStringLiteral("Veldrin103"), this);
    QFont captionFont = font();
    captionFont.setPixelSize(26);
    captionFont.setBold(true);
    caption->setFont(captionFont);
    caption->setStyleSheet(QStringLiteral("color: #00643a;"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(0, 28, kWidth, 40);

    auto *picture = new MailAnimation(this);
    picture->setGeometry(70, 72, kWidth - 140, 110);

    // The bottom panel with the two fields and the buttons.
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("loginPanel"));
    panel->setGeometry(0, 190, kWidth, kHeight - 190);

    QFont labelFont = font();
    labelFont.setPixelSize(15);
    auto *userLabel = new QLabel(QStringLiteral("使用者名稱"), panel);
    userLabel->setFont(labelFont);
    userLabel->setGeometry(92, 16, 90, 26);
    userLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *passwordLabel = new QLabel(QStringLiteral("密碼："), panel);
    passwordLabel->setFont(labelFont);
    passwordLabel->setGeometry(92, 52, 90, 26);
    passwordLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const QString fieldStyle = QStringLiteral("QLineEdit { background: #ffff80; lineedit-password-character: 42; }");
    m_user = new QLineEdit(panel);
    m_user->setFont(labelFont);
    m_user->setGeometry(190, 16, 170, 26);
    m_user->setStyleSheet(fieldStyle);
    m_user->setMaxLength(50);
    m_password = new QLineEdit(panel);
    m_password->setFont(labelFont);
    m_password->setGeometry(190, 52, 170, 26);
    m_password->setStyleSheet(fieldStyle);
    m_password->setEchoMode(QLineEdit::Password);

    m_ok = new QPushButton(QStringLiteral("確認"), panel);
    m_ok->setGeometry(140, 94, 80, 30);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), panel);
    m_cancel->setGeometry(240, 94, 80, 30);
    connect(m_ok, &QPushButton::clicked, this, &LoginForm::okClicked);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_user->setText(rememberedUserName(m_dm.MainConfig));
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_ok);
    setTabOrder(m_ok, m_cancel);
    m_password->setFocus();

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void LoginForm::okClicked()
{
    const LoginOutcome outcome = login(m_dm, m_user->text(), m_password->text());
    if (outcome.accepted) {
        if (outcome.mustChangePassword)
            askForNewPassword(m_dm); // cancelled: the initial password stays, asked again next time
        accept();
        return;
    }
    m_dm.prompt().error(kLoginRefused);
    m_password->selectAll();
    m_password->setFocus();
}

void LoginForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xf4, 0xfa, 0xf5));
    g.setColorAt(1, QColor(0xd6, 0xea, 0xdb));
    p.fillPath(outline(rect()), g);
    // The bottom panel behind the fields.
    p.save();
    p.setClipPath(outline(rect()));
    p.fillRect(QRect(0, 190, width(), height() - 190), QColor(0xc9, 0xe2, 0xcf));
    p.restore();
    p.setPen(QPen(QColor(0, 100, 58), 2));
    p.drawPath(outline(rect().adjusted(1, 1, -1, -1)));
}

void LoginForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    setMask(QRegion(outline(rect()).toFillPolygon().toPolygon()));
}

// Without a title bar the window is moved by dragging it anywhere.
void LoginForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void LoginForm::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

} // namespace veldrin::gui
