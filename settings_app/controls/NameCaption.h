#pragma once

#include <QLabel>

// A one-line caption for a person's name: a name wider than the caption ends
// in "…", and the whole name shows as its tool tip.
class NameCaption : public QLabel {
    Q_OBJECT

public:
    explicit NameCaption(const QString& name, QWidget* parent = nullptr);

    void setName(const QString& name);
    // The whole name, however much of it shows.
    QString name() const { return m_name; }
    // Whether the name is cut.
    bool elided() const { return text() != m_name; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();

    QString m_name;
};
