/*
 * Checks the service type table: it holds seven entries, type ids match regardless of case, and an
 * empty or partial id finds no class (nullptr).
 */
#include "services/catalogue/service_type_table.h"

#include "services/registry/service_factory.h"
#include "services/remote_signing/decrypt_biometric_service.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(ServiceTypeTableTest, TypeIdsCompareWithoutCaseAndUnknownOnesMakeNothing) {
    EXPECT_EQ(ServiceTypeTable().size(), 7u);
    EXPECT_EQ(TQOServiceFactory::FindClass(ServiceTypeTable(), "Com.Orvanta.CA.Decrypt"),
              &TQOServiceDecryptBiometricData::ClassInfo);
    EXPECT_EQ(TQOServiceFactory::FindClass(ServiceTypeTable(), ""), nullptr);
    EXPECT_EQ(TQOServiceFactory::FindClass(ServiceTypeTable(), "com.orvanta"), nullptr);
}

} // namespace
} // namespace qo
