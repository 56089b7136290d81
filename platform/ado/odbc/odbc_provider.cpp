#include "platform/ado/odbc/odbc_provider.h"

namespace ado::odbc {

namespace {

class OdbcProvider final : public Provider {
public:
    ProviderInfo Info() const override { return {kProviderName, u"ODBC drivers, through unixODBC"}; }
    std::unique_ptr<Session> Open(const OpenRequest&) override {
        throw ProviderError("The ODBC provider is not available in this build");
    }
};

} // namespace

std::u16string OdbcConnectionString(const OpenRequest&) { return {}; }

std::unique_ptr<Provider> MakeProvider() { return std::make_unique<OdbcProvider>(); }

} // namespace ado::odbc
