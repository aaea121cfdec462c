// The assistant's chat panel: floats at the right and leaves the screen under
// it usable. The reading and the answers are the plain rules of ask.ts and
// askAnswer.ts.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { SendHorizontal, Sparkles, X } from 'lucide-react';
import { modalOpen } from '../core/modal';
import { api, errorText } from '../core/api';
import { parseAsk, type AskActionResult } from './ask';
import { answerQuestion, askEnvNow, EXAMPLES, readKhata, runAction } from './askAnswer';
import type { KhataRow } from '../core/contract';
import { useT } from '../core/i18n';
import { formatMoney } from '../core/money';
import { cx, inputClass } from '../core/ui';

interface ChatMessage {
  id: number;
  from: 'bot' | 'me';
  /** Empty on the greeting, which is drawn in the current language. */
  text: string;
  confirm?: AskActionResult;
}

let nextId = 1;

function confirmText(t: ReturnType<typeof useT>, a: AskActionResult): string {
  const amount = formatMoney(a.amountPaise, '₹', true);
  if (a.action === 'UDHAAR_GAVE') return t('askConfirmGive', { name: a.name, amount });
  if (a.action === 'PAYMENT_RECEIVED') return t('askConfirmGot', { name: a.name, amount });
  if (a.action === 'SEND_REMINDER') return t('askConfirmRemind', { name: a.name });
  return t('askConfirmCustomer', { name: a.name, phone: a.phone || '—' });
}

export function AskPanel({ onClose, onOpen }: { onClose: () => void; onOpen: (screen: string) => void }) {
  const t = useT();
  const [messages, setMessages] = useState<ChatMessage[]>([{ id: 0, from: 'bot', text: '' }]);
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  const end = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    field.current?.focus();
  }, []);
  // Braces: the browser's scroll answers a promise, which must not become the effect's clean-up.
  useEffect(() => {
    void end.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [messages.length]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // A dialog over the panel takes Escape for itself.
      if (e.key !== 'Escape' || e.defaultPrevented || modalOpen()) return;
      close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const add = (m: Omit<ChatMessage, 'id'>) => setMessages((list) => [...list, { ...m, id: nextId++ }]);
  const bot = (answer: string, confirm?: AskActionResult) => add({ from: 'bot', text: answer, confirm });

  const send = async (typed: string) => {
    if (!typed.trim() || busyRef.current) return;
    add({ from: 'me', text: typed });
    setText('');
    busyRef.current = true;
    setBusy(true);
    try {
      const env = askEnvNow();
      // Without the udhaar right the core gives no khata book: its names are unknown then.
      const [rows, products] = await Promise.all([
        env.perms.udhaar ? readKhata() : Promise.resolve([] as KhataRow[]),
        api.listProducts({ query: '', category: '', lowStock: false, offset: 0, limit: 500 }),
      ]);
      const result = parseAsk(typed, rows.map((r) => r.name), products.rows.map((p) => p.name));
      if (result.type === 'open') {
        onOpen(result.screen);
        bot(env.t('askOpened'));
      } else if (result.type === 'action') {
        bot(confirmText(env.t, result), result);
      } else {
        bot(await answerQuestion(result, rows, env));
      }
    } catch (e) {
      bot(errorText(e));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const answerConfirm = (id: number, yes: boolean) => {
    const m = messages.find((x) => x.id === id);
    setMessages((list) => list.map((x) => (x.id === id ? { ...x, confirm: undefined } : x)));
    if (!yes || !m?.confirm) return;
    runAction(m.confirm).then(bot, (e: unknown) => bot(errorText(e)));
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    void send(text);
  };

  return (
    <aside
      role="dialog"
      aria-label={t('askTitle')}
      className="fixed right-6 top-20 bottom-6 z-40 w-[420px] max-w-[calc(100vw-3rem)] flex flex-col rounded-2xl border border-line bg-surface shadow-pop animate-pop-in whitespace-normal"
    >
      <div className="flex items-start gap-2 px-4 py-3 border-b border-line">
        <Sparkles size={20} className="text-violet-500 mt-0.5 shrink-0" />
        <div className="flex-1 min-w-0">
          <div className="font-bold">{t('askTitle')}</div>
          <div className="text-xs text-ink-3">{t('askSub')}</div>
        </div>
        <button type="button" aria-label={t('cancel')} onClick={onClose} className="text-ink-3 hover:text-ink p-1 -m-1 rounded-lg cursor-pointer">
          <X size={20} />
        </button>
      </div>
      <div className="flex-1 min-h-0 overflow-y-auto px-4 py-3 flex flex-col gap-2" data-testid="ask-messages">
        {messages.map((m) => (
          <div
            key={m.id}
            data-from={m.from}
            className={cx(
              'max-w-[85%] rounded-2xl px-3 py-2 text-[15px] whitespace-pre-line break-words',
              m.from === 'me' ? 'self-end bg-brand-600 text-white' : 'self-start bg-canvas text-ink',
            )}
          >
            {m.id === 0 ? t('askHello') : m.text}
            {m.confirm && (
              <div className="flex flex-wrap gap-2 mt-2">
                <button
                  type="button"
                  onClick={() => answerConfirm(m.id, true)}
                  className="h-8 px-3 rounded-lg bg-brand-600 text-white text-sm font-semibold hover:bg-brand-700 cursor-pointer"
                >
                  {t('askYes')}
                </button>
                <button
                  type="button"
                  onClick={() => answerConfirm(m.id, false)}
                  className="h-8 px-3 rounded-lg border border-line-strong bg-surface text-sm font-semibold hover:bg-canvas cursor-pointer"
                >
                  {t('cancel')}
                </button>
              </div>
            )}
          </div>
        ))}
        {messages.length === 1 && (
          <div className="flex flex-wrap gap-2">
            {EXAMPLES.map((k) => (
              <button
                key={k}
                type="button"
                onClick={() => void send(t(k))}
                className="h-8 px-3 rounded-full border border-violet-200 bg-violet-50 text-violet-800 text-sm hover:bg-violet-100 cursor-pointer"
              >
                {t(k)}
              </button>
            ))}
          </div>
        )}
        <div ref={end} />
      </div>
      <form onSubmit={submit} className="flex gap-2 p-3 border-t border-line">
        <input
          ref={field}
          value={text}
          onChange={(e) => setText(e.target.value)}
          placeholder={t('askPlaceholder')}
          aria-label={t('askTitle')}
          className={cx(inputClass, 'flex-1')}
        />
        <button
          type="submit"
          aria-label={t('askSend')}
          title={t('askSend')}
          disabled={busy || !text.trim()}
          className="h-10 w-10 shrink-0 inline-flex items-center justify-center rounded-lg bg-brand-600 text-white hover:bg-brand-700 disabled:opacity-45 disabled:cursor-not-allowed cursor-pointer"
        >
          <SendHorizontal size={18} />
        </button>
      </form>
    </aside>
  );
}
