#pragma once
// SHA-256 through OpenSSL, which uses the processor's own instructions where it has them: a
// backup hashes every track twice (once as written, once as read back).

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace backup {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void addData(QByteArrayView bytes);
    QByteArray hexResult(); // lower-case hex; the object starts over afterwards

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace backup
