// A list that answers a typed box, and an Enter that picks from it. A scanner
// types a code and its Enter faster than any search answers, so Enter acts on
// the answer for the text in the box: at once when it has come, else when it
// comes, never on the list of an older text nor on none.
import { useCallback, useEffect, useRef, useState } from 'react';

export interface TypedAnswer<T> {
  /** The rows to draw: the answer for the text in the box, else the last one that came. */
  rows: T[];
  /** Whether `rows` answers the text now in the box. */
  fresh: boolean;
  /**
   * Runs `act` with the answer for `text` once it is there; `waited` tells
   * that it was not on screen when asked, so a choice made on the screen's
   * list does not stand for it. Nothing runs once the box has gone.
   */
  enter: (text: string, act: (rows: T[], waited: boolean) => void) => void;
}

/** Asks `ask` `delayMs` after the text last changed; a failed ask answers no rows. */
export function useTypedAnswer<T>(text: string, ask: (text: string) => Promise<T[]>, delayMs: number): TypedAnswer<T> {
  const [answer, setAnswer] = useState<{ text: string; rows: T[] } | null>(null);
  const asking = useRef(ask);
  asking.current = ask;
  const current = useRef(text);
  current.current = text;
  const asked = useRef<{ text: string; rows: Promise<T[]> } | null>(null);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const answerFor = useCallback((t: string): Promise<T[]> => {
    if (asked.current?.text === t) return asked.current.rows;
    const rows = asking.current(t).then((r) => (Array.isArray(r) ? r : []), () => [] as T[]);
    asked.current = { text: t, rows };
    void rows.then((r) => {
      if (live.current && current.current === t) setAnswer({ text: t, rows: r });
    });
    return rows;
  }, []);

  useEffect(() => {
    if (delayMs <= 0) {
      void answerFor(text);
      return;
    }
    const timer = setTimeout(() => void answerFor(text), delayMs);
    return () => clearTimeout(timer);
  }, [text, delayMs, answerFor]);

  const fresh = answer?.text === text;
  const enter = useCallback((t: string, act: (rows: T[], waited: boolean) => void) => {
    const waited = answer?.text !== t;
    void answerFor(t).then((rows) => {
      if (live.current) act(rows, waited);
    });
  }, [answer, answerFor]);
  return { rows: answer?.rows ?? [], fresh, enter };
}
