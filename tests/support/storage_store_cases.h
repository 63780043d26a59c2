#pragma once

#include <QObject>
#include <QString>

namespace qv::test {

/**
 * @brief The encrypted store's cases, run by two programs: one against a real Secret
 * Service on a private bus, one where no Secret Service answers (the 0600 key file).
 */
class StorageStoreCases : public QObject
{
    Q_OBJECT

public:
    /// `expectSecretService`: whether the key must end up in the Secret Service.
    explicit StorageStoreCases(bool expectSecretService, QObject *parent = nullptr);

private Q_SLOTS:
    void firstStartWritesIvKeyAndCheck();
    void keyIsKeptWhereExpected();
    void reopeningKeepsEntries();
    void otherMachineClearsAndSetsUpAnew();
    void emptyMachineIdPasses();
    void unreadableMachineIdUsesFallback();
    void bareKeyOpensAndIsProtected();
    void damagedValueReadsAsNone_data();
    void damagedValueReadsAsNone();
    void lostKeySetsUpAnew();
    void valuesAreNeverPlainText();
    void equalValuesGiveDifferentCiphertexts();
    void getRightAfterSetSeesValue();
    void removeDeletesOnlyThatEntry();
    void secondInitFails();
    void checkerSetsNonJsonFileAside();
    void keptFileComesBackWithItsKey_data();
    void keptFileComesBackWithItsKey();
    void failedWriteChangesNothing();
    void plainStoreLeavesEncryptedEntries();

private:
    bool m_expectSecretService;
};

} // namespace qv::test
