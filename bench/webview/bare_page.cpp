// A bare WebKitGTK view with nothing of the program around it: no bridge, no scheme of its own, no
// front end. It loads one static page again and again and answers how long each load took from
// the load request to the page's first frame painted (see kPainted), so that the program's own screens can be set beside what the toolkit alone needs for a page of
// the same size.
//
// Usage: bench_bare_page [--frame] PAGE WIDTH HEIGHT SAMPLES
// Prints one line of JSON: {"samplesMs": [...], "medianMs": m}. A first load warms the view and
// is left out, as the program's window is warm by the time anyone signs in.
//
// With --frame the page is loaded once, and each sample is the time from an answer's arrival to
// the next painted frame: the page asks through a script message handler with reply, as the
// program's pages ask their back end, the answer comes back from an idle callback as JSON text,
// and the page parses it, writes one text into the page and waits for the next frame painted.
// A screen's paint after its answer can be no quicker than this, whatever it does.
// A page may do a change of its own instead of the one text: where it defines
// `window.benchChange(n)`, each answer calls that, and `window.benchPrepare()`, if defined, runs
// after each sample and is painted before the next round asks, so that every round makes the same
// change from the same page (say, one screen's markup put in place of another's).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The point every framed bench ends at, its screen's figure and this yardstick alike: the next
// frame painted, that is, a task queued from the frame's animation callback, which runs once the
// frame's style, layout and paint are done. The callback alone is the frame's start, before the
// work a large change costs; a frame later is a frame's period of bias. The task is a zero timeout:
// WebKit hands a message port's message over a turn of its main loop later, about 1 ms.
#define CORVANTO_PAINTED \
  "const whenPainted = (then) => requestAnimationFrame(() => setTimeout(() => then(performance.now()), 0));"

// Runs at the end of the document: the first frame after it is the first one painted with the page.
constexpr const char* kMarkPaint =
    CORVANTO_PAINTED "whenPainted(() => window.webkit.messageHandlers.painted.postMessage(0));";

// Injected in --frame mode. Each round starts after a random pause, so that answers land at every
// point of the frame's period, as a person's taps do; the first round warms and is left out.
constexpr const char* kFrameRounds = CORVANTO_PAINTED R"(
(() => {
  const wanted = Number(document.documentElement.dataset.rounds);
  const samples = [];
  const shown = document.createElement('output');
  document.body.appendChild(shown);
  const change = window.benchChange ?? ((n) => { shown.textContent = String(n); });
  const round = (n) => window.webkit.messageHandlers.answer.postMessage({ n }).then((reply) => {
    const arrived = performance.now();
    change(JSON.parse(reply).n);
    whenPainted((painted) => {
      if (n > 0) samples.push(painted - arrived);
      if (samples.length >= wanted) {
        window.webkit.messageHandlers.painted.postMessage(JSON.stringify(samples));
        return;
      }
      const next = () => setTimeout(() => round(n + 1), Math.random() * 17);
      if (!window.benchPrepare) return next();
      window.benchPrepare();
      requestAnimationFrame(() => requestAnimationFrame(next));
    });
  });
  round(0);
})();
)";

struct Run {
  WebKitWebView* view = nullptr;
  std::string uri;
  int wanted = 0;
  bool warm = false;
  gint64 started = 0;
  std::vector<double> samples;
};

// The back end's side of a --frame round: a short JSON answer, given from the main loop's next
// idle turn as the program gives its answers.
gboolean on_answer(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* n = jsc_value_object_get_property(message, "n");
  const std::string text = "{\"ok\":true,\"n\":" + std::to_string(jsc_value_to_int32(n)) + "}";
  g_object_unref(n);
  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    std::string text;
  };
  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(message);
  g_object_ref(js);
  g_idle_add(+[](gpointer d) -> gboolean {
    auto* pending = static_cast<Pending*>(d);
    JSCValue* value = jsc_value_new_string(pending->js, pending->text.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->js);
    delete pending;
    return G_SOURCE_REMOVE;
  }, new Pending{reply, js, text});
  return TRUE;
}

void on_frame_samples(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* run = static_cast<Run*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  JSCContext* js = jsc_value_get_context(value);
  char* text = jsc_value_to_string(value);
  JSCValue* parsed = jsc_value_new_from_json(js, text);
  g_free(text);
  for (int i = 0; i < run->wanted; ++i) {
    JSCValue* sample = jsc_value_object_get_property_at_index(parsed, static_cast<guint>(i));
    if (jsc_value_is_number(sample))
      run->samples.push_back(jsc_value_to_double(sample));
    g_object_unref(sample);
  }
  g_object_unref(parsed);
  gtk_main_quit();
}

void load(Run& run) {
  run.started = g_get_monotonic_time();
  webkit_web_view_load_uri(run.view, run.uri.c_str());
}

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* run = static_cast<Run*>(data);
  const double ms = static_cast<double>(g_get_monotonic_time() - run->started) / 1000.0;
  if (run->warm)
    run->samples.push_back(ms);
  run->warm = true;
  if (static_cast<int>(run->samples.size()) >= run->wanted) {
    gtk_main_quit();
    return;
  }
  // Not from inside the view's own signal.
  g_idle_add(+[](gpointer d) -> gboolean {
    load(*static_cast<Run*>(d));
    return G_SOURCE_REMOVE;
  }, run);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool frame = argc == 6 && std::string(argv[1]) == "--frame";
  if (frame) {
    --argc;
    ++argv;
  }
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s [--frame] PAGE WIDTH HEIGHT SAMPLES\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  Run run;
  run.wanted = std::atoi(argv[4]);
  if (width <= 0 || height <= 0 || run.wanted <= 0) {
    std::fprintf(stderr, "WIDTH, HEIGHT and SAMPLES must be positive\n");
    return 2;
  }
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(argv[1], nullptr, &error);
  if (!uri) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error->message);
    g_error_free(error);
    return 2;
  }
  run.uri = uri;
  g_free(uri);

  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::painted",
                   frame ? G_CALLBACK(on_frame_samples) : G_CALLBACK(on_painted), &run);
  webkit_user_content_manager_register_script_message_handler(content, "painted");
  std::string script = kMarkPaint;
  if (frame) {
    // The rounds post their samples in one message, and the load's own mark would end the run.
    g_signal_connect(content, "script-message-with-reply-received::answer", G_CALLBACK(on_answer), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "answer", nullptr);
    script = "document.documentElement.dataset.rounds = '" + std::to_string(run.wanted) + "';" + kFrameRounds;
  }
  WebKitUserScript* mark = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, mark);
  webkit_user_script_unref(mark);
  run.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  g_object_unref(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(run.view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  load(run);
  gtk_main();

  std::printf("{\"samplesMs\": [");
  for (std::size_t i = 0; i < run.samples.size(); ++i)
    std::printf("%s%.2f", i ? ", " : "", run.samples[i]);
  std::printf("], \"medianMs\": %.2f}\n", run.samples.empty() ? 0.0 : median(run.samples));
  return run.samples.size() == static_cast<std::size_t>(run.wanted) ? 0 : 1;
}
