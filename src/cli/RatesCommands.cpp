// The exchange-rate download without a window, for a scheduled daily update.
#include "cli/CliCommand.h"
#include "core/data/TdmDataManager.h"
#include "core/references/TRatesDownloader.h"

#include <QLocale>

namespace {

// download-rates FILE [--url URL]: the chosen source's address, or URL. Messages go to
// stderr as the windowed program shows them; one line per currency whose rate was set
// goes to stdout: CODE<TAB>SCALE.
QString RatesUrl(const CliContext& ctx) {
    if (ctx.args.positional.size() > 1)
        throw CliFailure(
            QStringLiteral("download-rates takes no argument after FILE (an address goes to --url)"));
    const QString url = ctx.args.value(QStringLiteral("url"));
    if (ctx.args.has(QStringLiteral("url")) && url.trimmed().isEmpty())
        throw CliFailure(QStringLiteral("--url needs an address"));
    return url;
}

void CheckRatesUrl(const CliContext& ctx) {
    RatesUrl(ctx);
}

int DownloadRates(CliContext& ctx) {
    const QString url = RatesUrl(ctx);
    TRatesDownloader downloader(*ctx.data);
    const TRatesDownloader::Result result = downloader.RunFrom(url);
    for (const TRateChange& change : downloader.Changes())
        *ctx.out << change.Code << '\t'
                 << QString::number(change.NewScale, 'g', QLocale::FloatingPointShortest) << '\n';
    // Only a download that recomputed the rates counts as done: a list without the main
    // currency leaves every rate as it was.
    return result == TRatesDownloader::Result::Updated ? 0 : 1;
}

}  // namespace

std::vector<CliCommand> RatesCliCommands() {
    return {
        {QStringLiteral("download-rates"),
         QStringLiteral(
             "download-rates FILE [--url URL]   update the exchange rates from the configured source "
             "(or URL, where %dd%, %mm%, %yyyy% give today's date and %% a percent sign)"),
         {QStringLiteral("url")},
         {},
         true,
         &DownloadRates,
         false,
         &CheckRatesUrl},
    };
}
