// Printing of our browser pages with the program's page set-up: the page is laid out by the
// browser engine with the margins and orientation, then every page goes to the printer with
// the header and footer drawn in the margin band.
#pragma once

#include <QPrinter>
#include <functional>
#include <memory>
#include <string>

#include "core/uPrintOptions.h"

class QWidget;

namespace velnor {

class TWebView;

// Prints the loaded page of view on printer; done(ok) runs when the job has been written.
void PrintPage(TWebView* view, const TDefaultPrintOptions& options,
               std::shared_ptr<QPrinter> printer, std::function<void(bool)> done = nullptr);

// The page as a PDF of the browser engine (text, vector lines, font subsets) with the header
// and footer laid over each page as printing draws them, written to path; done(ok) follows.
// Printing to a printer keeps the picture path of PrintPage.
void SavePageAsPdf(TWebView* view, const TDefaultPrintOptions& options, const std::string& path,
                   const QString& title, std::function<void(bool)> done);

// The print dialog ("print to file" gives a PDF), then PrintPage.
void PrintPageWithDialog(TWebView* view, const TDefaultPrintOptions& options, QWidget* parent);

}  // namespace velnor
